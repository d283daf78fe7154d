#!/usr/bin/env bash
# `zv ctl` filter, select, order and sql against a real viewer in tmux: the views they push and the tabs they
# open, `_` as the view on screen, and their error objects.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"

start_viewer 100 20 "$WORK" "$CITIES"
wait_screen "Tokyo" || fail "the table is drawn: $(screen_text)"

ctl filter --pid "$PID" "population > 15000000"
expect_ok "filter" $'{\n  "height": 5,\n  "width": 6\n}'
wait_screen "Filter 'population > 15000000' applied" || fail "the status line: $(screen_text)"
expect_contains "the breadcrumb shows the filter" "Filter  population > 15000000" "$(screen_text)"

ctl select --pid "$PID" "city, population // 1000 AS k"
expect_ok "select" $'{\n  "height": 5,\n  "width": 2\n}'
ctl order --pid "$PID" "k DESC"
expect_ok "order" $'{\n  "height": 5,\n  "width": 2\n}'
wait_screen "Data frame ordered by 'k DESC'" || fail "the order's status: $(screen_text)"

ctl rows --pid "$PID" --offset 0 --count 2
expect_eq "rows of the ordered view" '[["Shanghai", 24870], ["Beijing", 21893]]' \
  "$(json_eval "$OUT" '[[r["city"], r["k"]] for r in v["rows"]]')"
ctl tabs --pid "$PID"
expect_eq "the tab's stack of steps" \
  '[["Table", "cities"], ["Filter", "population > 15000000"], ["Select", "city, population // 1000 AS k"], ["Order", "k DESC"]]' \
  "$(json_eval "$OUT" '[[s["description"]["key"], s["description"]["val"]] for s in v["tabs"][0]["table_stack"]]')"
expect_eq "the current view's columns" '[{"name": "city", "dtype": "String"}, {"name": "k", "dtype": "Int64"}]' \
  "$(json_eval "$OUT" 'v["tabs"][0]["table_stack"][-1]["schema"]')"

# `_` is the view on screen: only it has the column k.
ctl sql --pid "$PID" "SELECT city FROM _ WHERE k > 20000"
expect_ok "sql over the current view" $'{\n  "height": 2,\n  "width": 1\n}'
wait_screen "Query  SELECT city FROM _ WHERE k > 20000" || fail "the query tab shows: $(screen_text)"
ctl sql --pid "$PID" "SELECT * FROM _ WHERE false"
expect_ok "sql without rows still opens a tab" $'{\n  "height": 0,\n  "width": 1\n}'
ctl tabs --pid "$PID"
expect_eq "three tabs, the last selected" '[3, 2]' "$(json_eval "$OUT" '[len(v["tabs"]), v["selected"]]')"

ctl sql --pid "$PID" "SELEC 1"
expect_error "sql that does not parse" "Query SELEC 1 failed: ..."
ctl sql --pid "$PID" "CREATE TABLE t (a INT)"
expect_error "sql that is no query" "Query CREATE TABLE t (a INT) failed: ..."

ctl tab-switch --pid "$PID" --tab-idx 0
ctl filter --pid "$PID" "nope > 1"
expect_error "filter on a missing column" "Filter 'nope > 1' failed: ..."
ctl filter --pid "$PID" "true; SELECT 1"
expect_error "filter that ends the statement" \
  "Filter 'true; SELECT 1' failed: A filter must be one condition on the rows of the current view; it cannot end the statement or start another one"
ctl select --pid "$PID" "city FROM cities, _"
expect_error "select that adds a table" "Column selection 'city FROM cities, _' failed: ..."
ctl order --pid "$PID" "k LIMIT 1"
expect_error "order that adds a clause" \
  "Ordering by 'k LIMIT 1' failed: An order must be a list of ordering terms of the current view; it cannot add clauses or tables to the statement"
ctl tabs --pid "$PID"
expect_eq "failures push nothing" 4 "$(json_eval "$OUT" 'len(v["tabs"][0]["table_stack"])')"

for t in 2 1 0; do ctl rm-tab --pid "$PID" --tab-idx "$t"; done
ctl filter --pid "$PID" "k > 1"
expect_error "filter without a tab" "Filter 'k > 1' failed: no tab is open"
ctl select --pid "$PID" "k"
expect_error "select without a tab" "Column selection 'k' failed: no tab is open"
ctl order --pid "$PID" "k"
expect_error "order without a tab" "Ordering by 'k' failed: no tab is open"
ctl sql --pid "$PID" "SELECT * FROM _"
expect_error "without a tab, _ names nothing" "Query SELECT * FROM _ failed: ..."
ctl sql --pid "$PID" "SELECT count(*) AS n FROM cities"
expect_ok "sql without a tab opens one" $'{\n  "height": 1,\n  "width": 1\n}'

keys q q
expect_eq "the viewer quits" 0 "$(wait_exit)"
finish
