#!/usr/bin/env bash
# Sources that cannot be loaded end zv at start-up: "Error: ..." on standard error, status 1.
source "$(dirname "$0")/lib.sh"
DATA="$ROOT/tests/data"

check_fatal() {  # <what> <expected stderr line> <zv arguments...>
  local what="$1" expected="$2"
  shift 2
  local err rc
  err="$(HOME="$WORK" "$ZV" "$@" 2>&1 >/dev/null </dev/null)"; rc=$?
  expect_eq "$what exits 1" 1 "$rc"
  expect_eq "$what message" "$expected" "$err"
}

check_fatal "unsupported scheme" "Error: Unsupported url scheme: c" 'C:\x.csv'
check_fatal "missing file" "Error: No such file or directory (os error 2)" "$DATA/no-such-file.csv"
check_fatal "missing multipart" "Error: No such file or directory (os error 2)" --multiparts "$DATA/no-such-file.csv"
check_fatal "format wins over the extension" "Error: No magic bytes found at end of file '$DATA/sales.2024.csv'" -f parquet "$DATA/sales.2024.csv"
check_fatal "a later source fails too" "Error: No such file or directory (os error 2)" "$DATA/sales.2024.csv" "$DATA/nope.csv"

err="$(printf '' | HOME="$WORK" "$ZV" 2>&1 >/dev/null)"; rc=$?
expect_eq "empty piped input exits 1" 1 "$rc"
expect_eq "empty piped input message" "Error: no data: empty CSV" "$err"

err="$(HOME="$WORK" "$ZV" "$DATA/ragged.csv" 2>&1 >/dev/null </dev/null)"; rc=$?
expect_eq "ragged line exits 1" 1 "$rc"
expect_contains "ragged line names the option" "--truncate-ragged-lines" "$err"

finish
