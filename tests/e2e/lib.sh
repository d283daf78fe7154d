# Shared helpers of the end-to-end scripts: source it, then call the checks.
set -u
ZV="$1"
ROOT="$2"
FAILS=0
# Under /tmp whatever TMPDIR says: the scripts find paths in it on screens of fixed width, so it must be short.
WORK="$(mktemp -d /tmp/velmor-e2e.XXXXXX)"


fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# expect_eq <what> <expected> <actual>
expect_eq() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2] got [$3]"; fi
}
# expect_contains <what> <needle> <haystack>
expect_contains() {
  case "$3" in *"$2"*) pass "$1" ;; *) fail "$1: [$2] not in [$3]" ;; esac
}

finish() {
  if [ "$FAILS" -ne 0 ]; then echo "$FAILS check(s) failed" >&2; exit 1; fi
  echo "all checks passed"
}

# A real terminal for zv: one tmux server private to this script, one pane at a time. The pane runs the command,
# then records its exit status, the terminal modes (stty -a) and waits, so that the state zv left is checked.
TMUX_SOCKET="velmor-e2e-$$-$RANDOM"
tmux_cmd() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }
trap 'tmux_cmd kill-server 2>/dev/null; rm -rf "$WORK"' EXIT

stop_panes() {
  tmux_cmd kill-server 2>/dev/null
  while tmux_cmd has-session 2>/dev/null; do sleep 0.05; done
}
# start_pane <columns> <rows> <shell command>
start_pane() {
  local cols="$1" rows="$2" cmd="$3"
  stop_panes
  rm -f "$WORK/pane_status" "$WORK/pane_stty"
  tmux_cmd new-session -d -x "$cols" -y "$rows" \
    "$cmd; echo \$? >'$WORK/pane_status.tmp'; stty -a >'$WORK/pane_stty'; mv '$WORK/pane_status.tmp' '$WORK/pane_status'; exec cat"
}
screen_text() { tmux_cmd capture-pane -p 2>/dev/null; }
# keys <key>...: one at a time, so that Escape and the key after it are not read as one Alt chord.
keys() {
  local k
  for k in "$@"; do
    tmux_cmd send-keys "$k"
    sleep 0.15
  done
}
# wait_until <seconds> <command...>: true once the command succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $deadline ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# type_text <text>: one key per character (tmux names the space "Space" and reads a lone ";" as its own
# command separator).
type_text() {
  local text="$1" i c
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      " ") tmux_cmd send-keys Space ;;
      ";") tmux_cmd send-keys -l -- '\;' ;;
      *) tmux_cmd send-keys -l -- "$c" ;;
    esac
    sleep 0.05
  done
  sleep 0.2
}
screen_has() { case "$(screen_text)" in *"$1"*) return 0 ;; esac; return 1; }
on_alternate_screen() { [ "$(tmux_cmd display -p '#{alternate_on}' 2>/dev/null)" = 1 ]; }
# wait_screen <text> [seconds]: true once the screen shows the text.
wait_screen() { wait_until "${2:-20}" screen_has "$1"; }
# wait_tui [seconds]: true once the pane is on the alternate screen, where zv draws.
wait_tui() { wait_until "${1:-20}" on_alternate_screen; }
# wait_exit [seconds]: the exit status of the pane's command, once it has ended (empty on time-out).
wait_exit() {
  local deadline=$((SECONDS + ${1:-20}))
  while [ $SECONDS -lt $deadline ]; do
    if [ -f "$WORK/pane_status" ]; then cat "$WORK/pane_status"; return 0; fi
    sleep 0.1
  done
}
# The terminal as zv left it: line editing and echo back on, main screen, cursor shown.
expect_terminal_restored() {
  local what="$1" modes
  modes="$(cat "$WORK/pane_stty" 2>/dev/null)"
  expect_contains "$what: line editing on" " icanon" " $modes"
  expect_contains "$what: echo on" " echo " " $modes "
  expect_eq "$what: main screen" 0 "$(tmux_cmd display -p '#{alternate_on}')"
  expect_eq "$what: cursor shown" 1 "$(tmux_cmd display -p '#{cursor_flag}')"
}
# The process id zv shows on its start screen.
shown_pid() { screen_text | grep -o -- '--pid [0-9]*' | head -1 | cut -d' ' -f2; }
# open_csv_path_step: the CSV export wizard with its prefilled separator and quote, to a file.
open_csv_path_step() {
  keys :
  type_text "Export"
  keys Enter
  wait_screen "╭ Format " || fail "the export format picker: $(screen_text)"
  keys Enter Enter Enter Enter
  wait_screen "╭ File Path " || fail "the path step: $(screen_text)"
}
