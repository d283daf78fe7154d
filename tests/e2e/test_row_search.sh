#!/usr/bin/env bash
# Row search in a real terminal (tmux): "?" opens the plain search and "/" the fuzzy one in the strip above the grid,
# typing narrows the view as it runs (equal texts first), letters go into the query while Up and Down move the
# selection, Esc restores the view from before the search, Enter keeps the search view with its step, the inspector
# follows the search result, and a large table keeps drawing while a search runs.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"

csv="$WORK/cities.csv"
printf 'name,city\nalice,Paris\nbob,Berlin\ncarol,Parisville\ndave,Rome\nParis,Lyon\neve,paris\n' >"$csv"
row_line() { screen_text | sed -n "$1p"; }

start_pane 100 20 "'$ZV' '$csv'"
wait_screen "Shape  6 x 2" || fail "the grid opens: $(screen_text)"
keys Enter  # the inspector follows every view
wait_screen "Row 1" 5 || fail "the inspector opens: $(screen_text)"
keys '?'
wait_screen "╭ Search ─" 5 || fail "? opens the plain search above the grid: $(screen_text)"
expect_contains "the grid moves below the bar" "name" "$(row_line 5)"
keys P a r i s
wait_screen "Shape  3 x 2" 5 || fail "typing narrows the view: $(screen_text)"
expect_contains "the query shows in the bar" "│Paris" "$(row_line 2)"
expect_contains "equal texts first, in row order: alice" "alice" "$(row_line 6)"
expect_contains "then Paris" "Lyon" "$(row_line 7)"
expect_contains "then the rows that only contain the query" "Parisville" "$(row_line 8)"
expect_eq "plain search is case-sensitive: paris is not listed" "" "$(screen_text | grep -o 'eve')"
expect_contains "the breadcrumb shows the search step" "▶ Search" "$(row_line 20)"
expect_contains "the inspector shows the result's first row" '"name": "alice"' "$(screen_text)"
keys Down
wait_screen "Row 2" 5 || fail "Down moves the selection in the searched view: $(screen_text)"
expect_contains "the inspector follows it" '"name": "Paris"' "$(screen_text)"
keys Escape
wait_screen "Shape  6 x 2" 5 || fail "Esc restores the view: $(screen_text)"
keys q
sleep 0.3
expect_eq "the bar is gone" "" "$(screen_text | grep -o '╭ Search')"

keys /
wait_screen "╭ Fuzzy Search ─" 5 || fail "/ opens the fuzzy search: $(screen_text)"
keys p r s j
wait_screen "Shape  0 x 2" 5 || fail "j goes into the query, not to the table: $(screen_text)"
keys BSpace
wait_screen "Shape  4 x 2" 5 || fail "fuzzy prs matches Paris in any case: $(screen_text)"
keys Enter
sleep 0.3
expect_eq "Enter closes the bar" "" "$(screen_text | grep -o '╭ Fuzzy Search')"
expect_contains "the search view stays" "Shape  4 x 2" "$(row_line 20)"
expect_contains "its step names the query" "prs" "$(row_line 20)"
keys Enter
wait_screen "Row 1" 5 || fail "the inspector opens on the search view: $(screen_text)"
keys q q
wait_screen "Shape  6 x 2" 5 || fail "q pops the search view: $(screen_text)"
keys q q
expect_eq "zv quits" 0 "$(wait_exit)"

# Tables read by the engine's own scans (Parquet, JSON, JSON Lines) keep their readers' column names; plain and fuzzy
# search find their rows like any other table's.
"$(dirname "$ZV")/velmor_fixture_tool" sql \
  "COPY (SELECT * FROM (VALUES ('xyz', 1), ('abc', 2), ('zzz', 3)) t(name, c0)) TO '$WORK/simple.parquet' (FORMAT parquet)"
printf '[{"name": "xyz", "c0": 1}, {"name": "abc", "c0": 2}, {"name": "zzz", "c0": 3}]' >"$WORK/simple.json"
printf '{"name": "xyz", "c0": 1}\n{"name": "abc", "c0": 2}\n{"name": "zzz", "c0": 3}\n' >"$WORK/simple.jsonl"
for f in simple.parquet simple.json simple.jsonl; do
  start_pane 80 24 "'$ZV' '$WORK/$f'"
  wait_screen "Shape  3 x 2" 20 || fail "$f opens: $(screen_text)"
  expect_contains "$f: columns in their places" "xyz    1" "$(row_line 3)"
  for key in '?' /; do
    keys "$key" a b c
    wait_screen "Shape  1 x 2" 5 || fail "$f: search $key abc finds its row: $(screen_text)"
    expect_contains "$f: search $key abc shows the row" "abc    2" "$(row_line 6)"
    expect_eq "$f: no error" "" "$(screen_text | grep -o 'Error')"
    keys Escape
    wait_screen "Shape  3 x 2" 5 || fail "$f: Esc restores the view"
  done
  keys q q
  expect_eq "$f: zv quits" 0 "$(wait_exit)"
done

# A large table: the screen keeps drawing while a search runs, and each keystroke replaces the running search.
big="$WORK/big.csv"
seq 1 1500000 | awk 'BEGIN { print "n,word" } { printf "%d,w%d\n", $1, $1 % 1000 }' >"$big"
start_pane 100 20 "'$ZV' '$big'"
wait_screen "Shape  1500000 x 2" 60 || fail "the large table opens: $(screen_text)"
keys '?'
wait_screen "╭ Search ─" 5 || fail "the search opens on the large table"
tmux_cmd send-keys 1 2 3 4 5 6
wait_screen "│123456" 2 || fail "the typed query is drawn at once while searches run: $(screen_text)"
wait_screen "Shape  12 x 2" 60 || fail "only the last query's result stays: $(screen_text)"
expect_contains "the row that equals the query comes first" "123456" "$(row_line 6)"
keys Escape q q
expect_eq "zv quits while nothing runs" 0 "$(wait_exit)"

# Quitting while a search still runs ends cleanly.
start_pane 100 20 "'$ZV' '$big'"
wait_screen "Shape  1500000 x 2" 60 || fail "the large table opens again"
keys / 1
keys Escape q q
expect_eq "quitting during a search exits with status 0" 0 "$(wait_exit)"
expect_terminal_restored "after quitting during a search"

finish
