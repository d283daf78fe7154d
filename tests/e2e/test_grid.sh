#!/usr/bin/env bash
# The grid in a real terminal (tmux): row numbers, header, breadcrumb and shape on the bottom border, the row and
# page keys, horizontal scrolling by cells and by columns, the Fit layout, and the Row item without row numbers.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME/.config/velmor"

# 200 rows of 12 columns, wider together than the 80-column terminal.
csv="$WORK/wide.csv"
{
  printf 'id'
  for c in $(seq 1 11); do printf ',column_%02d' "$c"; done
  printf '\n'
  for r in $(seq 1 200); do
    printf '%d' "$r"
    for c in $(seq 1 11); do printf ',r%dc%d' "$r" "$c"; done
    printf '\n'
  done
} >"$csv"

bottom_line() { screen_text | sed -n '24p'; }
header_line() { screen_text | sed -n '2p'; }

start_pane 80 24 "'$ZV' '$csv'"
wait_screen "Shape  200 x 12" || fail "the grid shows the shape: $(screen_text)"
expect_contains "the breadcrumb names the table" "╰ Table  wide " "$(bottom_line)"
expect_contains "the header starts with the first column" "│        id  column_01" "$(header_line)"
expect_contains "row numbers stand in the gutter" "│    1    1  r1c1" "$(screen_text | sed -n '3p')"

keys End
wait_screen "  200  200  r200c1" 5 || fail "End shows the last row: $(screen_text)"
expect_contains "the last row is the last line of the grid" "  200  200  r200c1" "$(screen_text | sed -n '23p')"
keys g
wait_screen "    1    1  r1c1" 5 || fail "g goes back to the first row"
keys PageDown  # 21 rows shown: row 22 is selected and comes first
wait_screen "   22   22  r22c1" 5 || fail "PageDown moves a page: $(screen_text)"
expect_contains "the page starts at the selection" "   22   22  r22c1" "$(screen_text | sed -n '3p')"
keys C-u
sleep 0.3
expect_contains "Ctrl+u moves half a page back up" "   12   12  r12c1" "$(screen_text | sed -n '3p')"

# Horizontal: $ to the end shows the last column, _ back; w moves by whole columns, l by one cell.
keys '$'
wait_screen "column_11" 5 || fail "\$ shows the last column: $(header_line)"
expect_eq "the first column is scrolled off" "" "$(header_line | grep -o 'column_01')"
keys _
wait_screen "│        id  column_01" 5 || fail "_ goes back to the first column"
keys w
sleep 0.3
expect_contains "w scrolls to the next column's start" "│       column_01  column_02" "$(header_line)"
keys l
sleep 0.3
expect_contains "l scrolls by one cell" "│       olumn_01  column_02" "$(header_line)"

# Fit narrows every column into the screen; e toggles back.
keys e
sleep 0.3
expect_eq "Fit shows every column, narrowed" 11 "$(header_line | grep -o colu | wc -l)"
expect_contains "Fit shows the first column" " id " "$(header_line)"
keys e
sleep 0.3
expect_eq "e goes back to Scroll at offset 0" "" "$(header_line | grep -o 'column_11')"

keys q
wait_screen "Press :" 5 || fail "q closes the only tab"
keys q
expect_eq "q quits from the start screen" 0 "$(wait_exit)"
expect_terminal_restored "after the grid"

# Without row numbers the Row item shows the selection.
printf 'show_table_row_numbers = false\n' >"$HOME/.config/velmor/config.toml"
start_pane 80 24 "'$ZV' '$csv'"
wait_screen "Shape  200 x 12" || fail "the grid without row numbers: $(screen_text)"
expect_contains "the Row item stands before Shape" "Row    1 ─ Shape  200 x 12" "$(bottom_line)"
keys j j
sleep 0.3
expect_contains "the Row item follows the selection" "Row    3 ─ Shape" "$(bottom_line)"
expect_contains "no gutter: the grid starts at the border" "│ id  column_01" "$(header_line)"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"

finish
