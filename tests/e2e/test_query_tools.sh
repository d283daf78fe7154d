#!/usr/bin/env bash
# The SQL tools in a real terminal (tmux): the command palette on ':', its quick prefixes, the clause inputs with
# completion, and the SQL query popup with its history.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"
CITIES="$ROOT/examples/cities.csv"

start_viewer() {
  start_pane 100 30 "'$ZV' '$CITIES'"
  wait_tui || fail "zv takes the screen"
  sleep 0.3
}

# The palette lists its commands; a query narrows them, shortest first.
start_viewer
keys :
wait_screen "FloatingPointPrecision" || fail "the palette opens on ':': $(screen_text)"
expect_contains "the palette starts with About" "About" "$(screen_text | sed -n 7p)"
type_text "or"
wait_screen "Sort" || fail "the palette filters"
expect_contains "shortest match first" "Sort" "$(screen_text | sed -n 7p)"
expect_contains "then Order" "Order" "$(screen_text | sed -n 8p)"
keys Escape
sleep 0.3
expect_eq "Esc closes the palette" "" "$(screen_text | grep -o FloatingPointPrecision)"

# underscore_columns <prefix>: the current view's columns that the query popup offers after "SELECT _.<prefix>",
# one per line; the popup closes again. The popup box spans columns 10 to 89 of the 100-column screen.
underscore_columns() {
  keys :
  type_text "q "
  wait_screen "SQL" || fail "the query popup opens"
  type_text "SELECT _.$1"
  # The list rows: column 10 holds the box's left border until its bottom corner.
  screen_text | sed -n '7,27p' | LC_ALL=C.UTF-8 sed -n -e '/^.\{10\}│/!q' -e 's/^.\{11\}\(.\{78\}\).*/\1/' -e 's/ *$//p'
  keys Escape
  sleep 0.2
}

# The road of an inline filter: ':', "f ", a condition completed with Tab, Enter; the breadcrumb shows the step and
# the status line the message.
keys :
type_text "f "
wait_screen "╭ Filter " || fail "\"f \" opens the filter input: $(screen_text)"
expect_eq "\"f \" closes the palette" "" "$(screen_text | grep -o FloatingPointPrecision)"
type_text "popu"
wait_screen "│population " || fail "the filter lists the column: $(screen_text)"
keys Down Tab
expect_contains "Tab takes the column" "│population  " "$(screen_text | sed -n 5p)"
type_text "> 20000000"
keys Enter
wait_screen "Filter 'population > 20000000' applied" || fail "the filter's status text: $(screen_text)"
expect_contains "the breadcrumb shows the filter" "Table  cities ▶ Filter  population > 20000000" \
  "$(screen_text | tail -1)"
expect_contains "the filtered view is drawn" "Shape  2 x 6" "$(screen_text | tail -1)"
expect_eq "the input is closed" "" "$(screen_text | grep -o '╭ Filter ')"

# Select through the palette's entry: the new view is the current one, as "_" shows.
keys :
type_text "Select"
keys Enter
type_text "city, country"
keys Enter
wait_screen "Column selection 'city, country' occurred" || fail "the select's status text: $(screen_text)"
expect_eq "the selected view is _" "$(printf 'city\ncountry')" "$(underscore_columns c)"

# Failing clauses open the error popup and leave the view as it was: a mistyped column, and a second statement
# after a semicolon.
keys :
type_text "f "
type_text "nope > 1"
keys Enter
wait_screen "─ Error ─" || fail "a mistyped column opens the error popup: $(screen_text)"
expect_contains "the error names the column" "nope" "$(screen_text)"
keys :
type_text "f "
type_text "true; SELECT 1"
keys Enter
wait_screen "cannot end the statement or start another one" || fail "a second statement is refused: $(screen_text)"
keys x
sleep 0.3
expect_contains "the breadcrumb is unchanged" "▶ Select  city, country ─" "$(screen_text | tail -1)"
expect_eq "the view is unchanged" "$(printf 'city\ncountry')" "$(underscore_columns c)"

# Order, then q pops the views one by one back to the table.
keys :
type_text "o "
type_text "city DESC"
keys Enter
wait_screen "Data frame ordered by 'city DESC'" || fail "the order's status text: $(screen_text)"
expect_contains "the order's step" "▶ Order  city DESC" "$(screen_text | tail -1)"
keys q q
expect_contains "q popped back to the filter" "▶ Filter  population > 20000000 ─" "$(screen_text | tail -1)"
expect_eq "the filter's view is _ again" "$(printf 'city\ncountry\ncapital')" "$(underscore_columns c)"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"

# A query opens a new tab; the history offers it when the input is empty.
start_viewer
keys :
type_text "q "
wait_screen "SQL" || fail "\"q \" opens the query popup: $(screen_text)"
type_text "SELECT country FROM cities WHERE capital"
keys Enter
sleep 0.5
wait_screen "Query  SELECT country FROM cities WHERE capital" || fail "the query opened a tab: $(screen_text)"
keys t
wait_screen "2. SELECT country FROM cities WH" || fail "the switcher lists the query's tab: $(screen_text)"
keys Escape
keys :
type_text "q "
wait_screen "SQL" || fail "the query popup opens again"
expect_contains "the history lists the past query" "SELECT country FROM cities WHERE capital" "$(screen_text | sed -n 7p)"
keys Enter
sleep 0.3
expect_contains "Enter takes it into the input" "│SELECT country FROM cities WHERE capital" "$(screen_text | sed -n 5p)"
keys Escape
sleep 0.3
expect_eq "Esc closes the query popup" "" "$(screen_text | grep -o '╭ SQL')"

# A failing query stays open with the engine's message in the status line.
keys :
type_text "q "
wait_screen "SQL" || fail "the query popup opens for a failing query"
type_text "SELECT nope FROM cities"
keys Enter
wait_screen "nope" || fail "the failure is shown"
expect_contains "the popup stays open" "╭ SQL" "$(screen_text)"
keys Escape Q
expect_eq "Q quits after the queries" 0 "$(wait_exit)"
expect_terminal_restored "after the query tools"

finish
