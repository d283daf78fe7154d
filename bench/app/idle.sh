#!/usr/bin/env bash
# bench/app/idle.sh [ROWS] [SECONDS] : opens zv on a Parquet table of ROWS rows (default 16M, written by the engine
# into a temporary folder) in a private tmux terminal, waits for its grid and lets it settle, then counts over SECONDS
# (default 10) the CPU time it used and how often each of its threads was switched in: the wake-ups of an idle
# viewer. Where it may, it runs zv with a /dev/shm of its own, so that the requests other instances on this machine
# broadcast (zv ctl ps and the like) do not count as its own wake-ups. Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rows="${1:-16000000}"
span="${2:-10}"
build="$("$root/scripts/build" release)"
dir="$(mktemp -d)"
socket="velmor-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
"$build/bin/velmor_fixture_tool" sql "COPY (SELECT range AS id, 'name ' || (range % 100000) AS name,
  (range * 0.37)::DOUBLE AS score, DATE '2020-01-01' + (range % 3000)::INTEGER AS day FROM range($rows))
  TO '$dir/idle.parquet' (FORMAT parquet)"
start="tmux -L '$socket' -f /dev/null new-session -d -x 200 -y 50 \"exec '$build/bin/zv' '$dir/idle.parquet'\""
if ! HOME="$dir" XDG_CONFIG_HOME="$dir/config" unshare --mount --propagation private \
  sh -c "mount -t tmpfs -o size=64m tmpfs /dev/shm && $start" 2>/dev/null; then
  echo "(no /dev/shm of its own: broadcasts of other instances count too)"
  HOME="$dir" XDG_CONFIG_HOME="$dir/config" sh -c "$start"
fi
pid="$(tmux -L "$socket" display -p '#{pane_pid}')"
for _ in $(seq 600); do
  tmux -L "$socket" capture-pane -p | grep -q "Shape" && break
  sleep 0.1
done
tmux -L "$socket" capture-pane -p | grep -q "Shape" || { echo "the grid did not appear" >&2; exit 1; }
sleep 2

# Per thread: its name and the switches into it so far.
switches() {
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$t/status")"
  done | sort
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

before="$(switches)"
cpu_before="$(cpu_ticks)"
start="$(date +%s.%N)"
sleep "$span"
cpu_after="$(cpu_ticks)"
end="$(date +%s.%N)"
after="$(switches)"
uptime
join <(echo "$before") <(echo "$after") | awk -v s="$(echo "$end - $start" | bc)" '
  { d = $5 - $3; total += d; threads++; if (d > 0) printf "  thread %s (%s): %.1f wake-ups/s\n", $1, $2, d / s }
  END { printf "%d threads, %.1f wake-ups/s in all\n", threads, total / s }'
hz="$(getconf CLK_TCK)"
echo "$cpu_before $cpu_after $start $end $hz" | awk '{ printf "CPU: %.2f%% of one core\n", 100 * ($2 - $1) / $5 / ($4 - $3) }'
tmux -L "$socket" send-keys Q
