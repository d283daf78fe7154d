#!/usr/bin/env bash
# URL sources on the command line that would never end: the progress shows while the body comes, a body without end
# stops before the disk is full, a server that never answers ends by the read time-out, and a download ended by a
# signal leaves no temporary file. The server is the local test server.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home" TMPDIR="$WORK/tmp"
mkdir -p "$HOME" "$TMPDIR" "$WORK/served"
/usr/bin/python3 -c '
import sys
with open(sys.argv[1], "w") as f:
    f.write("id,text\n")
    for i in range(20000):
        f.write(f"{i},some text to make the body longer\n")' "$WORK/served/rows.csv"

/usr/bin/python3 "$ROOT/tests/net/scripts/http_fixture.py" "$WORK/served" >"$WORK/port" 2>/dev/null &
server=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(head -1 "$WORK/port")"
no_temp_files() { expect_eq "$1: no temporary file left" "" "$(ls -A "$TMPDIR")"; }
downloading() { test -n "$(ls -A "$TMPDIR")"; }

# The progress line on the terminal before the screen is taken: half the body, then a pause.
start_pane 100 30 "HOME='$HOME' TMPDIR='$TMPDIR' '$ZV' '$base/slow/rows.csv?ms=3000'"
wait_screen "50% $base/slow/rows.csv" 10 || fail "the command line shows the download's progress: $(screen_text)"
wait_tui 20 || fail "the table opens once the body is complete"
wait_screen "Shape  20000 x 2" 10 || fail "the table is read: $(screen_text)"
keys Q
expect_eq "the viewer quits" 0 "$(wait_exit)"
no_temp_files "after the download"

# A body of unknown size shows that it is downloading; SIGTERM, then Ctrl-C, end it with nothing left behind.
for ending in TERM C-c; do
  start_pane 100 30 "HOME='$HOME' TMPDIR='$TMPDIR' '$ZV' '$base/endless/rows.csv'"
  wait_screen "Downloading... $base/endless/rows.csv" 10 || fail "$ending: the download shows: $(screen_text)"
  wait_until 10 downloading || fail "$ending: the body goes to a temporary file"
  pid="$(ps -o pid= --ppid "$(tmux_cmd display -p '#{pane_pid}')" | head -1 | tr -d ' ')"
  if [ "$ending" = TERM ]; then
    kill -TERM "$pid"
    expect_eq "SIGTERM ends the download as the signal does" 143 "$(wait_exit)"
  else
    keys C-c  # the pane's shell ends with zv, so only the process is watched
    wait_until 10 sh -c "! kill -0 $pid 2>/dev/null" || fail "Ctrl-C ends the download"
  fi
  no_temp_files "after $ending during the download"
done
stop_panes

# A body without end on a small disk: the download stops while a margin of the disk is free, with the reason.
small="$WORK/small"
mkdir -p "$small"
if unshare -m true 2>/dev/null && unshare -m sh -c "mount -t tmpfs -o size=16m tmpfs '$small'" 2>/dev/null; then
  unshare -m sh -c "mount -t tmpfs -o size=16m tmpfs '$small' &&
    TMPDIR='$small' timeout 60 '$ZV' '$base/endless/rows.csv' </dev/null >'$WORK/out' 2>'$WORK/err';
    echo \$? >'$WORK/rc'; ls -A '$small' >'$WORK/left'; df -k --output=avail '$small' | tail -1 >'$WORK/avail'"
  expect_eq "a full disk is fatal at start-up" 1 "$(cat "$WORK/rc")"
  expect_eq "the reason" \
    "Error: The download of $base/endless/rows.csv was stopped: it would leave less than 0.8 MiB free on the disk of $small" \
    "$(cat "$WORK/err")"
  expect_eq "the partial body is removed" "" "$(cat "$WORK/left")"
  [ "$(cat "$WORK/avail")" -gt 16000 ] || fail "the disk is free again: $(cat "$WORK/avail") KiB"
else
  echo "skipped: the disk margin needs a tmpfs, and this process cannot mount one (unshare -m, mount -t tmpfs)"
fi

# A server that accepts and never answers: the read time-out of config.toml (short here; 60 s when unset) ends it.
mkdir -p "$HOME/.config/velmor"
printf '[http.read_timeout]\nsecs = 1\nnanos = 0\n' >"$HOME/.config/velmor/config.toml"
started=$SECONDS
timeout 30 "$ZV" "$base/silent" </dev/null >"$WORK/out" 2>"$WORK/err"
rc=$?
expect_eq "a silent server is fatal at start-up" 1 "$rc"
expect_contains "after the time-out" "Error: Operation timed out: nothing arrived for 1000 milliseconds" "$(cat "$WORK/err")"
[ $((SECONDS - started)) -lt 10 ] || fail "the time-out ends it soon: $((SECONDS - started)) s"
no_temp_files "after the time-out"

kill "$server"
wait "$server" 2>/dev/null
finish
