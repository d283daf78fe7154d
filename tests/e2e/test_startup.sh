#!/usr/bin/env bash
source "$(dirname "$0")/lib.sh"

out="$(HOME="$WORK" "$ZV" "$ROOT/examples/cities.csv" </dev/null)"; rc=$?
expect_eq "start with a source exits 0" 0 "$rc"

# Standard input that is not a terminal is read when no source gave a table: /dev/null holds no CSV.
err="$(HOME="$WORK" "$ZV" 2>&1 >/dev/null </dev/null)"; rc=$?
expect_eq "empty standard input is fatal" 1 "$rc"
expect_eq "empty standard input message" "Error: no data: empty CSV" "$err"

finish
