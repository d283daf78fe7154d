#!/usr/bin/env bash
# Sources whose reported size is not their content's, loaded as start-up loads them (the catalogue dump tool):
# the kernel's files report 0 bytes, and a process substitution is a pipe that SQLite cannot read pages from.
source "$(dirname "$0")/lib.sh"
DUMP="$(dirname "$ZV")/velmor_catalogue_dump"

out="$("$DUMP" --rows 1 /proc/self/status </dev/null)"
expect_contains "a /proc file is read to its end" "table status | origin File /proc/self/status |" "$out"
expect_contains "its first line names the column" "column Name:" "$out"
expect_eq "it has rows" "" "$(grep -o '| 0 x 1$' <<<"$out")"

printf "CREATE TABLE fruit(name TEXT, kg REAL); INSERT INTO fruit VALUES ('fig', 1), ('kiwi', 2.5);" |
  sqlite3 "$WORK/shop.sqlite"
out="$("$DUMP" --format sqlite <(cat "$WORK/shop.sqlite") </dev/null)"
expect_contains "an SQLite database through a pipe" "| 2 x 2" "$out"
expect_contains "its rows" '  row "fig" 1' "$out"
finish
