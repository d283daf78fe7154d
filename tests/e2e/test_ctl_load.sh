#!/usr/bin/env bash
# `zv ctl` as scripts use it, against real viewers in tmux: many clients at once each get the reply to their own
# request, and ps lists every viewer once.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
PY=/usr/bin/python3
start_numbers_viewer

# 10 clients at once, 20 requests each at offsets of their own; each reply is checked against its request.
mkdir "$WORK/load"
for c in $(seq 0 9); do
  (
    for i in $(seq 0 19); do
      off=$(((c * 20 + i) * 5))
      bounded_ctl rows --pid "$PID" --offset "$off" --count 3 >"$WORK/load/$off.out" 2>"$WORK/load/$off.err"
      echo $? >"$WORK/load/$off.status"
    done
  ) &
done
wait
expect_eq "10 clients x 20 rows requests: every reply answers its own request" "0 wrong, 0 lost" "$($PY - "$WORK/load" <<'PY'
import json, sys
folder, wrong, lost = sys.argv[1], 0, 0
for off in range(0, 1000, 5):
    if open(f"{folder}/{off}.status").read().strip() != "0":
        lost += 1
        continue
    page = json.loads(open(f"{folder}/{off}.out").read())
    if page["offset"] != off or page["total"] != 1000 or [r["n"] for r in page["rows"]] != [off, off + 1, off + 2]:
        wrong += 1
print(f"{wrong} wrong, {lost} lost")
PY
)"

# Four more viewers: ps lists each of the five once, and no viewer twice.
for i in 1 2 3 4; do tmux_cmd new-window -d "cd '$WORK' && '$ZV' '$WORK/numbers.csv'"; done
viewer_pids() {
  local pane
  for pane in $(tmux_cmd list-panes -a -F '#{pane_pid}'); do
    if [ "$(ps -o comm= -p "$pane")" = zv ]; then echo "$pane"; else ps -o pid= --ppid "$pane" | tr -d ' '; fi
  done | sort -n
}
five_listed() {
  [ "$(viewer_pids | wc -l)" = 5 ] || return 1
  ctl ps
  [ "$(json_eval "$OUT" "sum(1 for p in v if str(p) in '''$(viewer_pids)'''.split())")" = 5 ]
}
wait_until 30 five_listed || fail "the five viewers join: $(viewer_pids | tr '\n' ' ') / $OUT"
ctl ps
expect_eq "ps: status" 0 "$STATUS"
expect_eq "ps lists each of our viewers once" "1 1 1 1 1" \
  "$(for p in $(viewer_pids); do json_eval "$OUT" "v.count($p)"; done | tr '\n' ' ' | sed 's/ $//')"
expect_eq "ps lists no viewer twice" true "$(json_eval "$OUT" 'len(v) == len(set(v))')"
for w in $(tmux_cmd list-windows -F '#{window_index}' | tail -n +2); do tmux_cmd kill-window -t ":$w"; done

keys Q
expect_eq "Q quits the viewer" 0 "$(wait_exit)"
finish
