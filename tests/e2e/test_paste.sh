#!/usr/bin/env bash
# Pasting in a real terminal (tmux, with bracketed paste): a paste lands in the text input as one edit, a 1 MiB
# one within seconds while the viewer keeps drawing; line breaks join the lines with spaces, so a query pasted over
# several lines runs; a paste on the grid does nothing; Esc still closes the input after a paste.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME/.config/velmor"
# Without row numbers the bottom line tells the selected row.
printf 'show_table_row_numbers = false\n' >"$HOME/.config/velmor/config.toml"
csv="$WORK/t.csv"
printf 'a,b\n1,2\n3,4\n' >"$csv"

# paste <file>: the file's bytes as one bracketed paste.
paste_file() {
  tmux_cmd load-buffer "$1"
  tmux_cmd paste-buffer -p -d
}
open_query() {
  keys :
  wait_screen "FloatingPointPrecision" 5 || fail "the palette opens: $(screen_text)"
  keys q Space
  wait_screen "╭ SQL " 5 || fail "the query input opens: $(screen_text)"
}

start_pane 80 24 "'$ZV' '$csv'"
wait_screen "Shape  2 x 2" 20 || fail "the table opens: $(screen_text)"

# A paste on the grid is no key: nothing moves, nothing opens, zv does not quit.
printf 'jjQ:' >"$WORK/keys.txt"
paste_file "$WORK/keys.txt"
sleep 0.5
expect_contains "a paste on the grid moves nothing" "Row  1" "$(screen_text | tail -1)"
expect_eq "a paste on the grid opens nothing" "" "$(screen_text | grep -o 'FloatingPointPrecision')"

# A query over two lines, with a tab and a control character: one line, spaces between, the control dropped.
open_query
printf 'SELECT 42\n\tAS\x01 answer\n' >"$WORK/query.txt"
paste_file "$WORK/query.txt"
wait_screen "│SELECT 42  AS answer " 5 || fail "the lines are joined by spaces: $(screen_text)"
keys Enter
wait_screen "answer" 20 || fail "the pasted query runs: $(screen_text)"
expect_contains "its result" "42" "$(screen_text | sed -n 3p)"
keys q
wait_screen "Shape  2 x 2" 5 || fail "back on the table: $(screen_text)"

# 1 MiB into the query input.
{
  printf 'SELECT 1 AS n --'
  head -c $((1024 * 1024 - 32)) /dev/zero | tr '\0' x
  printf 'END'
} >"$WORK/big.txt"
open_query
start=$SECONDS
paste_file "$WORK/big.txt"
wait_screen "xxxEND" 10 || fail "the 1 MiB paste lands within seconds: $(screen_text)"
expect_eq "it is drawn around the cursor, at the end" 1 "$(screen_text | grep -c 'xxxEND │')"
pass "the 1 MiB paste landed after $((SECONDS - start)) s"
keys Home
wait_screen "│SELECT 1 AS n --xxx" 5 || fail "the text starts with the paste's start: $(screen_text)"
keys Escape
wait_until 5 eval '! screen_has "╭ SQL "' || fail "Esc closes the input after the paste: $(screen_text)"
keys j
wait_screen "Row  2" 5 || fail "the grid still redraws and takes keys: $(screen_text)"
keys q q
expect_eq "zv quits" 0 "$(wait_exit 10)"
expect_terminal_restored "after pastes"

finish
