#!/usr/bin/env bash
# What an export does to the files already there, through the export wizard in tmux and through `zv ctl export`:
# a completion to an existing file asks before replacing it, a hard link and a symbolic link keep naming the new
# content, and the exported tables are read back by Python.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
DATA="$WORK/data"
mkdir -p "$DATA"
printf 'a,b\n1,x\n2,y\n' >"$DATA/t.csv"
printf 'keep me\n' >"$DATA/victim.csv"

start_viewer 100 30 "$DATA" t.csv
wait_screen "Shape  2 x 2" || fail "the table is drawn: $(screen_text)"

# A beginning completed to an existing file asks first; Esc leaves the file as it was.
open_csv_path_step
type_text "vic"
keys Enter
wait_screen "Replace victim.csv? Enter to confirm" || fail "a completed existing file asks first: $(screen_text)"
expect_eq "nothing is written yet" "keep me" "$(cat "$DATA/victim.csv")"
keys Escape
sleep 0.3
expect_eq "Esc closes the wizard" "" "$(screen_text | grep -o 'Replace victim')"
expect_eq "the victim survives" "keep me" "$(cat "$DATA/victim.csv")"

# The second Enter replaces it, as a name typed in full does at once.
open_csv_path_step
type_text "vic"
keys Enter
wait_screen "Replace victim.csv?" || fail "the question again: $(screen_text)"
keys Enter
wait_screen "Data frame exported to 'victim.csv' in CSV format" || fail "the confirmed export: $(screen_text)"
read_csv='import csv, sys; print(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8"))))'
expect_eq "the confirmed export replaced the file" "[['a', 'b'], ['1', 'x'], ['2', 'y']]" \
  "$(python3 -c "$read_csv" "$DATA/victim.csv")"
printf 'old\n' >"$DATA/full.csv"
open_csv_path_step
type_text "full.csv"
keys Enter
wait_screen "Data frame exported to 'full.csv' in CSV format" || fail "a full name exports at once: $(screen_text)"
expect_eq "the fully typed file is replaced" "[['a', 'b'], ['1', 'x'], ['2', 'y']]" \
  "$(python3 -c "$read_csv" "$DATA/full.csv")"

# Through a symbolic link the wizard writes the file it names; the link stays.
printf 'old\n' >"$DATA/real.csv"
ln -s real.csv "$DATA/alias.csv"
open_csv_path_step
type_text "alias.csv"
keys Enter
wait_screen "Data frame exported to 'alias.csv' in CSV format" || fail "the export through a link: $(screen_text)"
expect_eq "the link stays a link" "real.csv" "$(readlink "$DATA/alias.csv")"
expect_eq "the named file holds the export" "[['a', 'b'], ['1', 'x'], ['2', 'y']]" \
  "$(python3 -c "$read_csv" "$DATA/real.csv")"

# zv ctl export to a hard-linked file: both names see the new content.
printf 'old\n' >"$DATA/linked.json"
ln "$DATA/linked.json" "$DATA/other-name.json"
CLIENT_DIR="$DATA"
ctl export json --pid "$PID" linked.json
expect_eq "export to a hard link: status" 0 "$STATUS"
read_json='import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8")))'
expect_eq "the other name holds the export" "[{'a': 1, 'b': 'x'}, {'a': 2, 'b': 'y'}]" \
  "$(python3 -c "$read_json" "$DATA/other-name.json")"
expect_eq "still one file" "$(stat -c %i "$DATA/linked.json")" "$(stat -c %i "$DATA/other-name.json")"
expect_eq "no temporary file is left" "" "$(ls -A "$DATA" | grep '\.tmp$')"

keys Q
expect_eq "Q quits" 0 "$(wait_exit)"

# As a user without the superuser's powers (root writes every file): a file we may not write is refused with the
# system's error and kept, a writable file in a folder we may not write is written in place.
as_other() { setpriv --reuid=12345 --regid=12345 --clear-groups "$@"; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: exporting as another user needs root and setpriv"
elif ! as_other test -x "$ZV"; then
  echo "skipped: another user cannot reach the build folder itself ($ZV)"
else
  OTHER="$(mktemp -d /tmp/velmor-export-other-XXXXXX)"
  trap 'tmux_cmd kill-server 2>/dev/null; rm -rf "$WORK" "$OTHER"' EXIT
  mkdir -p "$OTHER/home" "$OTHER/data" "$OTHER/locked"
  printf 'a,b\n1,x\n' >"$OTHER/data/t.csv"
  printf 'read only\n' >"$OTHER/data/ro.csv"
  printf 'in a locked folder\n' >"$OTHER/locked/w.csv"
  chown -R 12345:12345 "$OTHER"
  chmod 0755 "$OTHER"
  chmod 0444 "$OTHER/data/ro.csv"
  chown root:root "$OTHER/locked"
  chmod 0755 "$OTHER/locked"
  start_pane 100 30 "cd '$OTHER/data' && setpriv --reuid=12345 --regid=12345 --clear-groups env HOME='$OTHER/home' '$ZV' t.csv"
  wait_screen "Shape  1 x 2" || fail "the viewer runs as another user: $(screen_text)"
  other_pid="$(ps -o pid= -u 12345 | head -1 | tr -d ' ')"
  other_ctl() {
    (cd "$OTHER/data" && as_other env HOME="$OTHER/home" "$ZV" ctl "$@" >"$WORK/ctl_out" 2>"$WORK/ctl_err")
    STATUS=$?
    OUT="$(cat "$WORK/ctl_out")"
    ERR="$(cat "$WORK/ctl_err")"
  }
  other_ctl export csv --pid "$other_pid" ro.csv
  expect_eq "a read-only target is refused" 1 "$STATUS"
  expect_contains "with the system's error" "$OTHER/data/ro.csv: Permission denied" "$ERR"
  expect_eq "and kept" "read only" "$(cat "$OTHER/data/ro.csv")"
  other_ctl export csv --pid "$other_pid" "$OTHER/locked/w.csv"
  expect_eq "a writable file in a locked folder: status" 0 "$STATUS"
  expect_eq "is written in place" "[['a', 'b'], ['1', 'x']]" \
    "$(python3 -c "$read_csv" "$OTHER/locked/w.csv")"
  expect_eq "and keeps its owner" "12345" "$(stat -c %u "$OTHER/locked/w.csv")"
  # The wizard shows the same refusal and leaves the file alone.
  open_csv_path_step
  type_text "ro.csv"
  keys Enter
  wait_screen "Permission denied" || fail "the wizard shows the refusal: $(screen_text)"
  expect_eq "the wizard kept the file" "read only" "$(cat "$OTHER/data/ro.csv")"
  keys Escape Escape
  keys Q
  expect_eq "the other user's viewer quits" 0 "$(wait_exit)"
fi
finish
