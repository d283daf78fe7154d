#!/usr/bin/env bash
# config.toml at start-up: absent means defaults, malformed is fatal before the screen changes.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"
cfg="$HOME/.config/velmor/config.toml"

# Starting means reaching the screen: zv runs in a terminal and is quit with Q.
start_and_quit() {
  start_pane 100 30 "HOME='$HOME' '$ZV' '$ROOT/examples/cities.csv'"
  wait_tui || fail "$1: zv never took the screen"
  keys t
  wait_screen "1. cities" || fail "$1: no tab: $(screen_text)"
  keys Q
  expect_eq "$1" 0 "$(wait_exit)"
}
start_and_quit "no config file starts"
expect_eq "no config file writes nothing" "" "$(ls -A "$HOME")"

mkdir -p "$(dirname "$cfg")"
printf 'theme = "Dracula"\nfp_precision = -5\nunknown = [1]\n' >"$cfg"
start_and_quit "a valid config starts"
expect_eq "a valid config is left as it was" $'theme = "Dracula"\nfp_precision = -5\nunknown = [1]' "$(cat "$cfg")"

check_fatal() {
  local what="$1" text="$2" needle="$3"
  printf '%s' "$text" >"$cfg"
  "$ZV" </dev/null >"$WORK/out" 2>"$WORK/err"; rc=$?
  expect_eq "$what exits 1" 1 "$rc"
  expect_contains "$what reports on stderr" "Error: " "$(head -c 7 "$WORK/err")"
  expect_contains "$what names the problem" "$needle" "$(cat "$WORK/err")"
  expect_eq "$what writes no byte to standard output" 0 "$(wc -c <"$WORK/out")"
}
check_fatal "not TOML" 'theme = ' "TOML parse error"
check_fatal "unknown theme" 'theme = "monokai"' "Matching variant not found"
check_fatal "row numbers as text" 'show_table_row_numbers = "yes"' 'invalid type: string "yes", expected a boolean'
check_fatal "precision out of range" 'fp_precision = 200' "invalid value"
check_fatal "duration without nanos" $'[http.connect_timeout]\nsecs = 5' "missing field \`nanos\`"
check_fatal "not UTF-8" $'theme = "\xff"' "stream did not contain valid UTF-8"

rm "$cfg"
mkdir "$cfg"
"$ZV" </dev/null >"$WORK/out" 2>"$WORK/err"; rc=$?
expect_eq "an unreadable config exits 1" 1 "$rc"
expect_contains "an unreadable config is reported" "Error: " "$(cat "$WORK/err")"

finish
