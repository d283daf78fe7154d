#!/usr/bin/env bash
# `zv ctl` against a real viewer in tmux: ps, schema, tabs, tab-switch, rm-tab, row-select and rows, their
# outputs and their errors.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"

start_viewer 100 12 "$WORK" "$CITIES"
wait_screen "Tokyo" || fail "the table is drawn: $(screen_text)"

ctl ps
expect_eq "ps: status" 0 "$STATUS"
expect_eq "ps lists the viewer" true "$(json_eval "$OUT" "$PID in v")"

ctl schema --pid "$PID"
expect_eq "schema: status" 0 "$STATUS"
expect_eq "schema: the table, its origin and shape" '[{"File": "'"$CITIES"'"}, 20, 6]' \
  "$(json_eval "$OUT" '[v["schema"]["cities"][k] for k in ("origin", "height", "width")]')"
expect_eq "schema: the table's keys in order" '["origin", "height", "width", "total_null", "total_est_size", "schema"]' \
  "$(json_eval "$OUT" 'list(v["schema"]["cities"].keys())')"
expect_eq "schema: the columns in table order" '["city", "country", "population", "area_km2", "founded", "capital"]' \
  "$(json_eval "$OUT" 'list(v["schema"]["cities"]["schema"].keys())')"
expect_eq "schema: a column's statistics" '[{"Int64": 2102650}, {"Int64": 24870895}, 0]' \
  "$(json_eval "$OUT" '[v["schema"]["cities"]["schema"]["population"][k] for k in ("min", "max", "null_count")]')"

ctl tabs --pid "$PID"
expect_eq "tabs: status" 0 "$STATUS"
expect_eq "tabs: one tab, selected" '[1, 0]' "$(json_eval "$OUT" '[len(v["tabs"]), v["selected"]]')"
expect_eq "tabs: the base view's step" '{"key": "Table", "val": "cities"}' \
  "$(json_eval "$OUT" 'v["tabs"][0]["table_stack"][0]["description"]')"
expect_eq "tabs: the columns with their types" '{"name": "area_km2", "dtype": "Float64"}' \
  "$(json_eval "$OUT" 'v["tabs"][0]["table_stack"][0]["schema"][3]')"
shown="$(json_eval "$OUT" 'v["tabs"][0]["table_stack"][0]["rendered_rows"]')"
expect_eq "tabs: the first visible row" 0 "$(json_eval "$OUT" 'v["tabs"][0]["table_stack"][0]["offset"]')"

# The cities in the grid, top to bottom: the field after the row number in each row of the grid.
screen_cities() {
  screen_text | /usr/bin/python3 -c '
import re, sys
for line in sys.stdin:
    fields = re.split(r"\s{2,}", line.strip("│ \n"))
    if len(fields) > 1 and fields[0].isdigit():
        print(fields[1])'
}
# rows_cities: the cities of the rows output, one per line.
rows_cities() { json_eval "$OUT" '"\n".join(r["city"] for r in v["rows"])'; }

ctl rows --pid "$PID"
expect_eq "rows: status" 0 "$STATUS"
expect_eq "rows: the rows on screen" "$(screen_cities)" "$(rows_cities)"
expect_eq "rows: as many as the grid shows" "$shown" "$(json_eval "$OUT" 'len(v["rows"])')"
expect_eq "rows: offset and total" '[0, 20]' "$(json_eval "$OUT" '[v["offset"], v["total"]]')"

ctl row-select --pid "$PID" --row-idx 15
expect_ok "row-select" $'{\n  "row_idx": 15\n}'
wait_screen "Rio de Janeiro" || fail "the selected row scrolls into view: $(screen_text)"
sleep 0.3
ctl rows --pid "$PID"
expect_eq "rows follow the scrolled grid" "$(screen_cities)" "$(rows_cities)"
expect_contains "the selected row is among them" "Rio de Janeiro" "$(rows_cities)"

ctl rows --pid "$PID" --offset 18 --count 5
expect_ok "rows: a window past the end, keys in byte order" "$(cat <<'JSON'
{
  "offset": 18,
  "rows": [
    {
      "area_km2": 2672.3,
      "capital": "true",
      "city": "Lima",
      "country": "Peru",
      "founded": 1535,
      "population": 9751717
    },
    {
      "area_km2": 605.21,
      "capital": "true",
      "city": "Seoul",
      "country": "South Korea",
      "founded": -18,
      "population": 9586195
    }
  ],
  "total": 20
}
JSON
)"
ctl rows --pid "$PID" --offset 99
expect_ok "rows: an offset past the last row" $'{\n  "offset": 99,\n  "rows": [],\n  "total": 20\n}'
ctl rows --pid "$PID" --offset 18446744073709551615 --count 18446744073709551615
expect_ok "rows: the largest window" $'{\n  "offset": 18446744073709551615,\n  "rows": [],\n  "total": 20\n}'

ctl row-select --pid "$PID" --row-idx 20
expect_error "row-select past the last row" "Row 20 does not exist in $PID"

# A second tab from a query, then switching and closing tabs.
query="SELECT city FROM cities WHERE capital = 'true'"
ctl sql --pid "$PID" "$query"
expect_ok "sql opens a tab" $'{\n  "height": 12,\n  "width": 1\n}'
ctl tabs --pid "$PID"
expect_eq "the query tab is selected" '[2, 1]' "$(json_eval "$OUT" '[len(v["tabs"]), v["selected"]]')"
expect_eq "its step" "{\"key\": \"Query\", \"val\": \"$query\"}" \
  "$(json_eval "$OUT" 'v["tabs"][1]["table_stack"][0]["description"]')"

ctl tab-switch --pid "$PID" --tab-idx 0
expect_ok "tab-switch" $'{\n  "tab_idx": 0\n}'
wait_screen "Table  cities" || fail "the first tab shows again: $(screen_text)"
ctl tab-switch --pid "$PID" --tab-idx 2
expect_error "tab-switch to the tab count" "Tab 2 does not exist in $PID"
ctl rm-tab --pid "$PID" --tab-idx 2
expect_error "rm-tab of the tab count" "Tab 2 does not exist in $PID"

ctl rm-tab --pid "$PID" --tab-idx 1
expect_ok "rm-tab" $'{\n  "removed_tab_idx": 1\n}'
ctl rm-tab --pid "$PID" --tab-idx 0
expect_ok "rm-tab of the last tab" $'{\n  "removed_tab_idx": 0\n}'
ctl tabs --pid "$PID"
expect_ok "tabs without a tab" $'{\n  "tabs": [],\n  "selected": 0\n}'
wait_screen "Press :" || fail "the viewer goes on with no tab: $(screen_text)"
ctl rows --pid "$PID"
expect_error "rows without a tab" "Reading rows failed: no tab is open"
ctl row-select --pid "$PID" --row-idx 0
expect_error "row-select without a tab" "Row 0 does not exist in $PID"
ctl schema --pid "$PID"
expect_eq "the table stays registered" true "$(json_eval "$OUT" '"cities" in v["schema"]')"

# A process id that no viewer has gets no reply.
ctl tabs --pid 4294967295
expect_error "no reply" "No reply received from 4294967295 within 2 seconds"

keys q
expect_eq "the viewer quits" 0 "$(wait_exit)"
finish
