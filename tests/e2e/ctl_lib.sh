# Helpers of the `zv ctl` end-to-end scripts, sourced after lib.sh: a viewer in tmux and the client run beside it.
export HOME="$WORK/home"
mkdir -p "$HOME"
CITIES="$ROOT/examples/cities.csv"

# The process id of the zv that the pane's shell runs.
viewer_pid() { ps -o pid= --ppid "$(tmux_cmd display -p '#{pane_pid}')" | head -1 | tr -d ' '; }

# start_viewer <columns> <rows> <directory> <zv arguments...>: zv in a pane, working in the directory; sets PID.
start_viewer() {
  local cols="$1" rows="$2" dir="$3" args="" a
  shift 3
  for a in "$@"; do args="$args '$a'"; done
  start_pane "$cols" "$rows" "cd '$dir' && '$ZV'$args"
  wait_tui || fail "zv takes the screen"
  PID="$(viewer_pid)"
  [ -n "$PID" ] || fail "the viewer's process id"
}

# start_numbers_viewer: a viewer in $WORK on numbers.csv, 1000 rows of n from 0 and its label "r<n>"; sets PID.
start_numbers_viewer() {
  /usr/bin/python3 -c 'print("n,label"); [print(f"{i},r{i}") for i in range(1000)]' >"$WORK/numbers.csv"
  start_viewer 120 24 "$WORK" "$WORK/numbers.csv"
  wait_screen "r10" || fail "the table is drawn: $(screen_text)"
}

# bounded_ctl <arguments...>: `zv ctl` ended after 60 s, so that a hang fails a check instead of the whole run.
bounded_ctl() { timeout 60 "$ZV" ctl "$@"; }

# ctl <arguments...>: runs `zv ctl` in $CLIENT_DIR (default $WORK); OUT, ERR and STATUS hold what it did.
ctl() {
  (cd "${CLIENT_DIR:-$WORK}" && "$ZV" ctl "$@" >"$WORK/ctl_out" 2>"$WORK/ctl_err")
  STATUS=$?
  OUT="$(cat "$WORK/ctl_out")"
  ERR="$(cat "$WORK/ctl_err")"
}

# expect_ok <what> <expected stdout>: status 0, nothing on standard error, exactly that output.
expect_ok() {
  expect_eq "$1: status" 0 "$STATUS"
  expect_eq "$1: no error" "" "$ERR"
  expect_eq "$1" "$2" "$OUT"
}

# expect_error <what> <error text>: status 1, nothing on standard output, the one-key error object on standard
# error, compact. A text ending in "..." is matched as the start of the error.
expect_error() {
  expect_eq "$1: status" 1 "$STATUS"
  expect_eq "$1: no output" "" "$OUT"
  local got
  got="$(json_eval "$ERR" 'list(v.keys()) == ["error"] and v["error"]')"
  case "$2" in
    *...) expect_contains "$1: error" "${2%...}" "${got:0:${#2}}" ;;
    *) expect_eq "$1: error" "$2" "$got" ;;
  esac
  expect_eq "$1: compact" "{\"error\":\"" "$(printf '%s' "$ERR" | head -c 10)"
}

# json_eval <json text> <python expression over v>: prints the expression's value (strings as they are, other
# values as JSON); "<invalid JSON>" when the text does not parse.
json_eval() {
  /usr/bin/python3 -c '
import json, sys
try:
    v = json.loads(sys.argv[1])
except ValueError:
    print("<invalid JSON>"); sys.exit(0)
r = eval(sys.argv[2])
print(r if isinstance(r, str) else json.dumps(r))' "$1" "$2"
}
