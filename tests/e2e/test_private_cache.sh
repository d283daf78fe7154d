#!/usr/bin/env bash
# A cache folder that belongs to another user is never written: the viewer says that nothing will be spilled to
# disk, and works on. A viewer that does not spill writes nothing to the cache at all.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"

start_pane 100 30 "HOME='$HOME' '$ZV' '$ROOT/examples/cities.csv'"
wait_screen "Tokyo" || fail "the table is drawn: $(screen_text)"
keys Q
expect_eq "the viewer quits" 0 "$(wait_exit)"
expect_eq "a viewer that never spills leaves the home folder as it was" "" "$(ls -A "$HOME")"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a folder of another user needs root to make"
  finish
  exit
fi
mkdir -p "$HOME/.cache/velmor"
chown 12345:12345 "$HOME/.cache/velmor"
chmod 0777 "$HOME/.cache/velmor"
start_pane 120 30 "HOME='$HOME' '$ZV' '$ROOT/examples/cities.csv'"
wait_screen "Data that does not fit in memory cannot be spilled to disk:" || fail "the refusal is shown: $(screen_text)"
expect_contains "with the reason" "another user (uid 12345)" "$(screen_text)"
keys Escape
wait_screen "Tokyo" || fail "the table is there: $(screen_text)"
keys Q
expect_eq "the viewer quits" 0 "$(wait_exit)"
expect_eq "nothing is written into the folder of another user" "" "$(ls -A "$HOME/.cache/velmor")"
expect_eq "whose mode is left alone" 777 "$(stat -c %a "$HOME/.cache/velmor")"
finish
