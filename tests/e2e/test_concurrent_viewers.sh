#!/usr/bin/env bash
# Viewers of one user on one machine: three load a 300 MB CSV at once and read every row as written, each spilling
# into an owner-only folder of its own with owner-only files that another user cannot read; nothing is left once
# they end, and SIGTERM during an export or a load leaves no temporary file either.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
BIN="$(dirname "$ZV")"
CSV="$WORK/big.csv"
ROWS=2900000
# Every row can be checked on its own: each value follows from the id.
"$BIN/velmor_fixture_tool" sql "COPY (SELECT range AS id, 'name ' || (range * 7919 % 100003) AS name,
  md5(range::VARCHAR) AS h1, md5((range + 1)::VARCHAR) AS h2, range % 1000 AS k, (range % 1000) / 8 AS x,
  DATE '2020-01-01' + (range % 3000)::INTEGER AS d FROM range($ROWS)) TO '$CSV' (HEADER)"
[ "$(stat -c %s "$CSV")" -gt 300000000 ] || fail "the CSV has 300 MB: $(stat -c %s "$CSV")"
TMP_FOLDER="$HOME/.cache/velmor/tmp"
CHECK="SELECT count(*) AS n, sum(id) AS s, count(*) FILTER (WHERE h1 = md5(id::VARCHAR) AND h2 = md5((id + 1)::VARCHAR)
  AND name = 'name ' || (id * 7919 % 100003) AND k = id % 1000 AND x = (id % 1000) / 8
  AND d = DATE '2020-01-01' + (id % 3000)::INTEGER) AS intact FROM big"
EXPECTED="[[$ROWS, $((ROWS * (ROWS - 1) / 2)), $ROWS]]"

# start_window <name> <command>: a window of its own in the one tmux session; the command's status lands in
# $WORK/<name>.status.
start_window() {
  local cmd="cd '$WORK' && HOME='$HOME' $2; echo \$? >'$WORK/$1.status'; exec cat"
  if tmux_cmd has-session 2>/dev/null; then tmux_cmd new-window -d -n "$1" "$cmd"
  else tmux_cmd new-session -d -x 100 -y 30 -n "$1" "$cmd"; fi
}
window_pid() { ps -o pid= --ppid "$(tmux_cmd display -p -t ":=$1" '#{pane_pid}')" | head -1 | tr -d ' '; }
# A viewer has loaded its table once it draws on the alternate screen.
drawing() { [ "$(tmux_cmd display -p -t ":=$1" '#{alternate_on}' 2>/dev/null)" = 1 ]; }
started() { test -n "$(window_pid "$1")"; }
answers() { ctl tabs --pid "$1" && [ "$STATUS" = 0 ]; }
# tabs <pid> <count>: true once the viewer has that many tabs.
tabs() { ctl tabs --pid "$1" && [ "$(json_eval "$OUT" 'len(v["tabs"])')" = "$2" ]; }
spilling() { test -n "$(find "$TMP_FOLDER" -type f 2>/dev/null)"; }
# watch_cache <file>: records the mode, kind and path of everything in the cache folder, many times a second,
# until stopped; the first spill file found is also given to another user to read.
watch_cache() {
  while :; do
    find "$HOME/.cache/velmor" -printf '%m %y %p\n' >>"$1" 2>/dev/null
    spill="$(find "$TMP_FOLDER" -type f 2>/dev/null | head -1)"
    if [ -n "$spill" ] && [ ! -e "$WORK/foreign_read" ] && [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
      # A file that DuckDB removed meanwhile says nothing; the next one is tried.
      case "$(setpriv --reuid=12345 --regid=12345 --clear-groups cat "$spill" 2>&1 >/dev/null)" in
        "") echo read >"$WORK/foreign_read" ;;
        *"Permission denied"*) echo denied >"$WORK/foreign_read" ;;
      esac
    fi
    sleep 0.01
  done
}

# Three at once. While they load, the folders and files of the cache are watched.
stop_panes
: >"$WORK/seen"
watch_cache "$WORK/seen" &
watcher=$!
trap 'kill "$watcher" 2>/dev/null; tmux_cmd kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
for v in v1 v2 v3; do start_window "$v" "'$ZV' '$CSV'"; done
pids=()
for v in v1 v2 v3; do
  wait_until 10 started "$v" || { fail "$v starts"; finish; }
  pids+=("$(window_pid "$v")")
done
loaded_or_ended() { drawing "$1" || test -s "$WORK/$1.status"; }
for v in v1 v2 v3; do
  wait_until 120 loaded_or_ended "$v" || fail "$v loads the table"
  [ -s "$WORK/$v.status" ] && fail "$v ended while loading, with status $(cat "$WORK/$v.status")"
done
kill "$watcher"
wait "$watcher" 2>/dev/null
[ "$FAILS" = 0 ] || finish
for p in "${pids[@]}"; do
  wait_until 60 answers "$p" || fail "viewer $p answers"
  # On a busy machine the client may stop waiting before the query is done; its tab opens all the same.
  ctl sql --pid "$p" "$CHECK"
  wait_until 60 tabs "$p" 2 || fail "viewer $p runs the check"
  ctl rows --pid "$p" --offset 0 --count 1
  expect_eq "viewer $p reads every row as written" "$EXPECTED" \
    "$(json_eval "$OUT" '[[r["n"], r["s"], r["intact"]] for r in v["rows"]]')"
done
expect_eq "every folder of ours is owner-only" "" "$(awk '$2 == "d" && $1 != 700' "$WORK/seen" | sort -u)"
expect_eq "every spill file is owner-only" "" "$(awk '$2 == "f" && $1 != 600' "$WORK/seen" | sort -u)"
[ -n "$(awk '$2 == "f"' "$WORK/seen")" ] || fail "the loads spilled (nothing to check the modes on)"
for p in "${pids[@]}"; do
  [ -n "$(awk -v f="$TMP_FOLDER/$p-" '$2 == "d" && index($3, f) == 1' "$WORK/seen")" ] ||
    fail "viewer $p spills into a folder of its own"
done
if [ "$(cat "$WORK/foreign_read" 2>/dev/null)" = read ]; then fail "another user read a spill file"
elif [ -e "$WORK/foreign_read" ]; then pass "another user cannot read a spill file"
else echo "skipped: reading as another user needs root and setpriv"; fi

# SIGTERM during an export of the third: the temporary file beside the target goes too, and the target never
# appears. The other two quit.
mkdir -p "$WORK/out"
ctl tab-switch --pid "${pids[2]}" --tab-idx 0  # the loaded table, not the check's result
(cd "$WORK/out" && "$ZV" ctl export csv --pid "${pids[2]}" "$WORK/out/target.csv" >/dev/null 2>&1 &)
exporting() { ls -A "$WORK/out" | grep -q '^\.target\.csv\..*\.tmp$'; }
wait_until 60 exporting || fail "the export writes a temporary file"
kill -TERM "${pids[2]}"
wait_until 20 test -s "$WORK/v3.status" || fail "SIGTERM ends the export"
expect_eq "SIGTERM during an export ends zv as the signal does" 143 "$(cat "$WORK/v3.status")"
expect_eq "SIGTERM during an export leaves no file" "" "$(ls -A "$WORK/out")"
for v in v1 v2; do tmux_cmd send-keys -t ":=$v" Q; done
for v in v1 v2; do
  wait_until 20 test -s "$WORK/$v.status" || fail "$v quits"
  expect_eq "$v quits with status 0" 0 "$(cat "$WORK/$v.status" 2>/dev/null)"
done
expect_eq "nothing is left in the spill folder" "" "$(ls -A "$TMP_FOLDER")"

# SIGTERM during a load: its folder goes with it.
start_window load "'$ZV' '$CSV'"
wait_until 10 started load || fail "the load starts"
pid="$(window_pid load)"
wait_until 60 spilling || fail "the load spills"
drawing load && fail "the load was over before SIGTERM"
kill -TERM "$pid"
wait_until 20 test -s "$WORK/load.status" || fail "SIGTERM ends the load"
expect_eq "SIGTERM during a load ends zv as the signal does" 143 "$(cat "$WORK/load.status")"
expect_eq "SIGTERM during a load leaves no spill folder" "" "$(ls -A "$TMP_FOLDER")"

rm -f "$CSV"
finish
