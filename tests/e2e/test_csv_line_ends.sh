#!/usr/bin/env bash
# CSV files with line breaks inside quoted fields, CR LF lines without a final line end and CR-only lines, through
# every road that reads them: the command line, standard input, the import wizard (tmux) and `zv ctl import`;
# the cells are read back with `zv ctl rows`. Bad bytes end in an error in our words.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
mkdir -p "$WORK/data"
DATA="$WORK/data"
printf 'a,b\n1,"x\ny"\n2,z\n' >"$DATA/breaks.csv"
printf 'a,b\r\n1,2\r\n3,4' >"$DATA/crlf.csv"
printf 'a,b\r1,2\r3,4\r' >"$DATA/cr.csv"
printf 'a,b\n1,\377\n' >"$DATA/latin.csv"

# rows_of_view <what> <expected JSON of the rows as lists>: the current view's first rows, by `zv ctl rows`.
rows_of_view() {
  ctl rows --pid "$PID" --offset 0 --count 5
  expect_eq "$1" "$2" "$(json_eval "$OUT" '[list(r.values()) for r in v["rows"]]')"
}

# The command line: the file is typed at start-up (a to integers).
start_viewer 80 20 "$WORK" "$DATA/breaks.csv"
wait_screen "Shape  2 x 2" || fail "the command line loads the quoted line break: $(screen_text)"
rows_of_view "the command line reads the cells" '[[1, "x\ny"], [2, "z"]]'

# The import wizard: Csv, File, the path, then the header, separator and quote as offered.
keys :
type_text "Import"
keys Enter
wait_screen "╭ Format " || fail "the format picker: $(screen_text)"
keys Enter
wait_screen "╭ Import Source " || fail "the wizard: $(screen_text)"
keys Enter
wait_screen "╭ File Path " || fail "the path input: $(screen_text)"
type_text "data/crlf.csv"
keys Enter
wait_screen "╭ Has Header " || fail "the header step: $(screen_text)"
keys Enter
wait_screen "╭ Separator " || fail "the separator step: $(screen_text)"
keys Enter
wait_screen "╭ Quote " || fail "the quote step: $(screen_text)"
keys Enter
wait_screen "1 data frame(s) were imported from" || fail "the wizard imports CR LF without a final line end: $(screen_text)"
rows_of_view "the wizard reads every line" '[["1", "2"], ["3", "4"]]'
keys :
type_text "Import"
keys Enter Enter Enter
wait_screen "╭ File Path " || fail "the path input again: $(screen_text)"
type_text "data/breaks.csv"
keys Enter Enter Enter Enter
wait_screen "Table  breaks" || fail "the wizard imports the quoted line break: $(screen_text)"
rows_of_view "the wizard reads the cells as text" '[["1", "x\ny"], ["2", "z"]]'

# zv ctl import, with each reader setting; each table is read back through a query tab.
import_rows() { # <what> <expected rows> <import arguments...>
  local what="$1" expected="$2"
  shift 2
  ctl import csv --pid "$PID" "$@"
  expect_eq "$what: imported" 0 "$STATUS"
  local name
  name="$(json_eval "$OUT" 'v["tables"][0]')"
  ctl sql --pid "$PID" "SELECT * FROM \"$name\""
  rows_of_view "$what" "$expected"
}
import_rows "ctl import: quoted line break" '[["1", "x\ny"], ["2", "z"]]' data/breaks.csv
import_rows "ctl import --no-header" '[["a", "b"], ["1", "x\ny"], ["2", "z"]]' data/breaks.csv --no-header
import_rows "ctl import --ignore-errors" '[["1", "x\ny"], ["2", "z"]]' data/breaks.csv --ignore-errors
import_rows "ctl import --truncate-ragged-lines" '[["1", "x\ny"], ["2", "z"]]' data/breaks.csv \
  --truncate-ragged-lines
import_rows "ctl import --max-rows" '[["1", "x\ny"]]' data/breaks.csv --max-rows 1
import_rows "ctl import: CR LF without a final line end" '[["1", "2"], ["3", "4"]]' data/crlf.csv
import_rows "ctl import: CR-only lines" '[["1", "2"], ["3", "4"]]' data/cr.csv
ctl import csv --pid "$PID" data/latin.csv
expect_error "ctl import: a byte that is not UTF-8" \
  "Import failed: CSV Error on Line: 2
Original Line: 1,?
Invalid unicode (byte sequence mismatch) detected. This file is not utf-8 encoded.

Possible solution: --ignore-errors skips rows that cannot be read"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"

# Standard input: a pipe into zv.
start_pane 80 20 "cat '$DATA/breaks.csv' | '$ZV'"
wait_screen "Shape  2 x 2" || fail "standard input loads the quoted line break: $(screen_text)"
PID="$(ps -o pid=,comm= --ppid "$(tmux_cmd display -p '#{pane_pid}')" | awk '$2 == "zv" { print $1 }')"
rows_of_view "standard input reads the cells" '[[1, "x\ny"], [2, "z"]]'
keys Q
expect_eq "Q quits after standard input" 0 "$(wait_exit)"

# The same bytes in the header end the start as they end an import.
err="$(HOME="$WORK/home" "$ZV" "$DATA/latin.csv" 2>&1 >/dev/null </dev/null)"
expect_contains "a row that is not UTF-8" "Invalid unicode (byte sequence mismatch) detected." "$err"
printf 'a\377,b\n1,2\n' >"$DATA/latin_header.csv"
err="$(HOME="$WORK/home" "$ZV" "$DATA/latin_header.csv" 2>&1 >/dev/null </dev/null)"
expect_eq "a header that is not UTF-8" "Error: CSV Error on Line: 1
Invalid unicode (byte sequence mismatch) detected in the header. This file is not utf-8 encoded." "$err"
finish
