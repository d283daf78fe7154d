#!/usr/bin/env bash
# The Terminal theme in a real terminal (tmux, which answers the colour queries once the pane has fixed colours):
# every start draws without waiting for a key, takes its row colours from the replies, and no reply reaches the
# keys (a ':' of a reply would open the palette, its digits would be typed); the same when the theme selector
# switches to Terminal.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
cfg="$HOME/.config/velmor/config.toml"
mkdir -p "$(dirname "$cfg")"
csv="$WORK/t.csv"
printf 'a,b\n1,2\n3,4\n5,6\n' >"$csv"

# A pane whose default colours are white on #102030; zv starts once the colours are set.
start_coloured_pane() {
  start_pane 80 24 "sleep 0.3; $1"
  tmux_cmd set -g window-style 'fg=#ffffff,bg=#102030'
}
# The second data row, with its colours: its background is #102030 plus 16 per channel.
second_row_colours() { tmux_cmd capture-pane -p -e | sed -n 4p; }
no_reply_text() {
  local screen
  screen="$(screen_text)"
  expect_eq "$1: no reply text on the screen" "" "$(grep -o -e 'ffff' -e 'rgb' -e '1;2c' <<<"$screen")"
  expect_eq "$1: no palette opened" "" "$(grep -o 'FloatingPointPrecision' <<<"$screen")"
}

printf 'theme = "Terminal"\n' >"$cfg"
for start in 1 2 3 4 5; do
  start_coloured_pane "'$ZV' '$csv'"
  wait_screen "Shape  3 x 2" 5 || fail "start $start draws without a key: $(screen_text)"
  expect_contains "start $start: row colours from the replies" "48;2;32;48;64" "$(second_row_colours)"
  sleep 0.3
  no_reply_text "start $start"
  keys q q
  expect_eq "start $start: zv answers the keys and quits" 0 "$(wait_exit 5)"
done

printf 'theme = "Monokai"\n' >"$cfg"
for round in 1 2 3; do
  start_coloured_pane "'$ZV' '$csv'"
  wait_screen "Shape  3 x 2" 5 || fail "round $round: the table is shown: $(screen_text)"
  keys :
  wait_screen "FloatingPointPrecision" 5 || fail "round $round: the palette opens: $(screen_text)"
  type_text ThemeSelector
  keys Enter
  wait_screen "Monokai" 5 || fail "round $round: the theme list opens: $(screen_text)"
  type_text Terminal
  keys Down  # the selection stays on the last row as the list shrinks; Down wraps to the first, Terminal
  expect_contains "round $round: the selector's query holds only what was typed" "│Terminal " "$(screen_text)"
  keys Enter
  wait_until 5 eval 'second_row_colours | grep -q "48;2;32;48;64"' ||
    fail "round $round: the Terminal theme draws with the replies: $(second_row_colours)"
  expect_contains "round $round: Enter keeps Terminal" 'theme = "Terminal"' "$(cat "$cfg")"
  no_reply_text "round $round"
  keys q q
  expect_eq "round $round: zv quits" 0 "$(wait_exit 5)"
  printf 'theme = "Monokai"\n' >"$cfg"
done

finish
