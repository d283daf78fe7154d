#!/usr/bin/env bash
# The small popups in a real terminal (tmux): go-to-line on a digit, registering the view as a table, the column
# caster, and the theme and precision selectors with their preview, Enter and Esc.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
cfg="$HOME/.config/velmor/config.toml"
mkdir -p "$(dirname "$cfg")"
# Without row numbers the bottom line tells the selected row.
printf 'show_table_row_numbers = false\n' >"$cfg"
DATA="$WORK/numbers.csv"
{
  echo "id,value,label,big"
  for i in $(seq 1 199); do echo "$i,$i.5,n$i,$i"; done
  echo "200,200.5,n200,1e30"
} >"$DATA"

screen_matches() { screen_text | grep -q -- "$1"; }
bottom() { screen_text | tail -1; }
shown_row() { bottom | grep -o 'Row *[0-9]*' | tr -s ' '; }
# palette <entry>: runs a palette entry by its name.
palette() {
  keys :
  wait_screen "FloatingPointPrecision" || fail "the palette opens: $(screen_text)"
  type_text "$1"
  keys Enter
}

start_pane 100 30 "'$ZV' '$DATA'"
wait_tui || fail "zv takes the screen"
wait_screen "Shape  200 x 4" || fail "the table is shown: $(screen_text)"
expect_eq "the first row is selected" "Row 1" "$(shown_row)"

# Go-to-line: each digit jumps at once, Backspace too, Esc goes back, Enter keeps.
keys j j
expect_eq "two rows down" "Row 3" "$(shown_row)"
keys 7
wait_screen "╭ Line " || fail "a digit opens the line input: $(screen_text)"
expect_contains "the input holds the digit" "│7 " "$(screen_text | sed -n 3p)"
expect_eq "the digit jumps" "Row 7" "$(shown_row)"
keys 5
expect_eq "a second digit jumps further" "Row 75" "$(shown_row)"
keys BSpace
expect_eq "Backspace jumps back" "Row 7" "$(shown_row)"
keys 0 0 0
expect_eq "beyond the end is the last row" "Row 200" "$(shown_row)"
keys Escape
expect_eq "Esc closes the input" "" "$(screen_text | grep -o '╭ Line ')"
expect_eq "Esc goes back to the row before" "Row 3" "$(shown_row)"
keys 4 2 Enter
expect_eq "Enter closes the input" "" "$(screen_text | grep -o '╭ Line ')"
expect_eq "Enter keeps the row" "Row 42" "$(shown_row)"

# Register: the view becomes a table that SQL can read.
palette Register
wait_screen "╭ Name " || fail "Register opens the name input: $(screen_text)"
type_text "  tens  "
keys Enter
wait_screen "Data frame registered with name 'tens'" || fail "the registration is told: $(screen_text)"
palette Register
type_text "tens"
keys Enter
wait_screen "Table name 'tens' already exists in the backed" || fail "a taken name is refused: $(screen_text)"
keys Escape
sleep 0.3
palette Schema
wait_screen "│ 2 tens " || fail "the schema view lists the table: $(screen_text)"
keys End
wait_until 5 screen_matches '│Path  *User  ' ||
  fail "the table was made by the user: $(screen_text)"
keys Escape
sleep 0.3
keys :
type_text "q SELECT sum(id) AS total FROM tens"
keys Enter
wait_screen "20100" || fail "the registered table answers SQL: $(screen_text)"
expect_contains "the query opened a tab" "Shape  1 x 1" "$(bottom)"
keys q
sleep 0.3
wait_screen "Shape  200 x 4" || fail "back on the table: $(screen_text)"

# The caster: big as Int is refused (1e30 would become null), label as String too (it is one), value as String is
# a new view.
palette Cast
wait_screen "╭ Column " || fail "Cast opens the column list: $(screen_text)"
type_text "big"
keys Enter
wait_screen "╭ Type " || fail "then the type list: $(screen_text)"
type_text "int"
keys Enter
wait_screen "Column 'big' cannot be refined to Int" || fail "a lossy conversion is refused: $(screen_text)"
keys Escape
sleep 0.3
expect_contains "nothing was pushed" "╰ Table  numbers ─" "$(bottom)"
palette Cast
type_text "label"
keys Enter Up Enter
wait_screen "Column 'label' is already String" || fail "a column of the target's kind is refused: $(screen_text)"
keys Escape
sleep 0.3
palette Cast
keys Down Enter
type_text "str"
keys Enter
wait_screen "Column 'value' were casted to 'String'" || fail "the cast is told: $(screen_text)"
expect_contains "the cast is a step" "▶ Cast  'value' as String" "$(bottom)"
keys q
sleep 0.3

# Precision: the highlight reformats the floats at once; Esc puts the old setting back, Enter writes it.
palette FloatingPointPrecision
wait_screen "╭ Floating Point Precision " || fail "the precision list opens: $(screen_text)"
keys End
wait_screen "42.500000000" || fail "End previews nine decimals: $(screen_text)"
keys Escape
sleep 0.3
expect_eq "Esc restores the plain floats" "" "$(screen_text | grep -o '42\.50*0')"
palette FloatingPointPrecision
keys Home Down Down Down
wait_screen "42.50 " || fail "two decimals are previewed: $(screen_text)"
keys Enter
sleep 0.3
expect_contains "Enter writes the precision" "fp_precision = 2" "$(cat "$cfg")"
expect_contains "the whole configuration is written" "show_table_row_numbers = false" "$(cat "$cfg")"

# Theme: Down previews the next theme, Esc restores, Enter writes the highlighted one.
colours() { tmux_cmd capture-pane -p -e | head -3; }
before="$(colours)"
palette ThemeSelector
wait_screen "Monokai" || fail "the theme list opens on the current theme: $(screen_text)"
opened="$(colours)"
keys Down
sleep 0.3
next_theme="$(screen_text | grep -A1 '│Monokai ' | tail -1 | grep -o '│[A-Za-z][A-Za-z0-9]*' | head -1 | sed 's/│//')"
[ -n "$next_theme" ] || fail "the theme after Monokai is listed: $(screen_text)"
[ "$(colours)" != "$opened" ] || fail "Down changes the colours at once"
keys Escape
sleep 0.3
expect_eq "Esc restores the colours" "$before" "$(colours)"
palette ThemeSelector
keys Down Enter
sleep 0.3
expect_contains "Enter writes the theme" "theme = \"$next_theme\"" "$(cat "$cfg")"
keys Q
expect_eq "zv quits" 0 "$(wait_exit)"
finish
