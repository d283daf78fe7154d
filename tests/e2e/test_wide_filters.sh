#!/usr/bin/env bash
# Filters of a table of 200 columns in a real terminal (tmux), where a filter keeps the ids of the rows it passes
# instead of a copy: the cells drawn at the top, further down and at the far right, a second filter and an order
# over the first, a row search and the exports of the filtered views, `zv ctl` queries and rows over them. Every
# expected value is worked out by Python's csv module from the input file.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
PY=/usr/bin/python3

# 300 rows: id, a word, a price, a tag unique to the row, then c004 to c199 cycling through integers, decimals
# and words.
$PY - "$WORK/wide.csv" <<'EOF'
import csv, sys
words = ["alpha", "bravo", "charlie", "delta", "echo"]
def cell(i, j):
    if j == 0: return str(i)
    if j == 1: return words[i % 5]
    if j == 2: return f"{i}.25"
    if j == 3: return f"k{i:03d}q"
    if j % 3 == 0: return str(i * j % 997)
    if j % 3 == 1: return f"{(i + j) % 50}.5"
    return f"{words[(i + j) % 5]}{j}"
with open(sys.argv[1], "w", newline="") as f:
    out = csv.writer(f, lineterminator="\n")
    out.writerow(["id", "word", "price", "tag"] + [f"c{j:03d}" for j in range(4, 200)])
    for i in range(1, 301):
        out.writerow([cell(i, j) for j in range(200)])
EOF

# expected <view> <what> [arguments]: what the rows of a view hold, read from the input by the csv module. Views:
# "f1" (c012 < 500), "f2" (f1 without word 'charlie'), "sorted" (f2 by c099 descending), "left_out" (in f1, not
# in f2).
cat >"$WORK/expected.py" <<'EOF'
import csv, json, sys
with open(sys.argv[1], newline="") as f:
    header, *rows = list(csv.reader(f))
col = {name: k for k, name in enumerate(header)}
f1 = [r for r in rows if int(r[col["c012"]]) < 500]
views = {
    "f1": f1,
    "f2": [r for r in f1 if r[col["word"]] != "charlie"],
    "left_out": [r for r in f1 if r[col["word"]] == "charlie"],
}
views["sorted"] = sorted(views["f2"], key=lambda r: -int(r[col["c099"]]))
view, what, args = views[sys.argv[2]], sys.argv[3], sys.argv[4:]

def typed(text):
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text

if what == "count":
    print(len(view))
elif what == "cell":  # <row> <column name>
    print(view[int(args[0])][col[args[1]]])
elif what == "first":  # <row> <k>: the first k cells, space-separated
    print(" ".join(view[int(args[0])][: int(args[1])]))
elif what == "last":  # <row> <k>: the last k cells
    print(" ".join(view[int(args[0])][-int(args[1]):]))
elif what == "json":  # <offset> <count>: the rows as objects with typed values, keys sorted
    print(json.dumps([dict(zip(header, map(typed, r))) for r in view[int(args[0]) : int(args[0]) + int(args[1])]],
                     sort_keys=True))
elif what == "summary":  # count, lowest and highest id, sum of c012, highest tag
    ids = [int(r[col["id"]]) for r in view]
    print(json.dumps([{"hi": max(ids), "lo": min(ids), "n": len(view), "s": sum(int(r[col["c012"]]) for r in view),
                       "t": max(r[col["tag"]] for r in view)}]))
elif what == "csv":  # <file>: whether the file holds the header and the view's rows, exactly
    try:
        with open(args[0], newline="", encoding="utf-8") as f:
            got = list(csv.reader(f))
    except OSError as e:
        sys.exit(print(e))
    want = [header] + view
    if got == want:
        print("equal")
    else:
        bad = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]), min(len(got), len(want)))
        print(f"{len(got)} lines, not {len(want)}; line {bad} is {got[bad] if bad < len(got) else None}")
EOF
expected() { $PY "$WORK/expected.py" "$WORK/wide.csv" "$@"; }

# cells <screen line> first|last <k>: the first or last k words of a line of the grid, the gutter's row number
# counting as the first; the cells hold no spaces.
cells() {
  local words
  words="$(screen_text | sed -n "$1p" | sed 's/│/ /g')"
  if [ "$2" = first ]; then
    echo $words | cut -d' ' -f"1-$3"
  else
    echo $words | awk -v k="$3" '{ for (i = NF - k + 1; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "\n") }'
  fi
}
cells_are() { [ "$(cells "$2" "$3" "$4")" = "$1" ]; }
# expect_cells <what> <screen line> first|last <expected words>: waits for the line to show them.
expect_cells() {
  local k
  k="$(echo $4 | wc -w)"
  if wait_until 5 cells_are "$4" "$2" "$3" "$k"; then pass "$1"; else fail "$1: expected [$4] got [$(cells "$2" "$3" "$k")]"; fi
}
# apply_clause <palette prefix> <input title> <text> <status text>: a clause input from the palette, applied.
apply_clause() {
  keys :
  type_text "$1"
  wait_screen "╭ $2 " || fail "\"$1\" opens the $2 input: $(screen_text)"
  type_text "$3"
  keys Enter
  wait_screen "$4" || fail "the clause '$3' applies: $(screen_text)"
}
bottom_line() { screen_text | sed -n 30p; }

# The grid has 27 rows (screen lines 3 to 29); the status message covers lines 25 to 27 for a while.
start_viewer 160 30 "$WORK" wide.csv
wait_screen "Shape  300 x 200" || fail "the wide table opens: $(screen_text)"

# A filter that passes no row keeps every column.
apply_clause "f " Filter "id > 1000" "Filter 'id > 1000' applied"
wait_screen "Shape  0 x 200" 5 || fail "no row passes: $(screen_text)"
expect_contains "the empty view keeps the header" "id  word  price  tag  c004" "$(screen_text | sed -n 2p)"
keys q
wait_screen "Shape  300 x 200" 5 || fail "q goes back to the table: $(screen_text)"

# The first filter: its rows at the top, a page down, at the end, and its last columns.
n1="$(expected f1 count)"
apply_clause "f " Filter "c012 < 500" "Filter 'c012 < 500' applied"
wait_screen "Shape  $n1 x 200" 5 || fail "the first filter's shape is $n1 x 200: $(screen_text)"
expect_contains "its step" "╰ Table  wide ▶ Filter  c012 < 500 ─" "$(bottom_line)"
expect_cells "the first filter's first row" 3 first "1 $(expected f1 first 0 10)"
expect_cells "the first filter's second row" 4 first "2 $(expected f1 first 1 10)"
keys PageDown  # 27 rows shown: row 28 is selected and comes first
expect_cells "a page down: the first filter's row 28" 3 first "28 $(expected f1 first 27 10)"
keys End
expect_cells "the first filter's last row" 29 first "$n1 $(expected f1 first $((n1 - 1)) 10)"
keys '$'
wait_screen "c199│" 5 || fail "\$ shows the last column: $(screen_text | sed -n 2p)"
expect_cells "the last columns of its last row" 29 last "$(expected f1 last $((n1 - 1)) 8)"
expect_cells "the last columns of the row above" 28 last "$(expected f1 last $((n1 - 2)) 8)"
keys _ g
expect_cells "back at the first row" 3 first "1 $(expected f1 first 0 10)"

# A query over the filter, whose rows have no table yet; its tab goes again.
ctl sql --pid "$PID" "SELECT count(*) AS n, min(id) AS lo, max(id) AS hi, sum(c012) AS s, max(tag) AS t FROM _"
expect_ok "a query over the first filter" $'{\n  "height": 1,\n  "width": 5\n}'
ctl rows --pid "$PID" --offset 0 --count 1
expect_eq "the query's result" "$(expected f1 summary)" "$(json_eval "$OUT" 'v["rows"]')"
ctl rm-tab --pid "$PID" --tab-idx 1
expect_eq "the query's tab goes" 0 "$STATUS"
wait_screen "Shape  $n1 x 200" 5 || fail "the first filter is shown again: $(screen_text)"

# The second filter, over the first.
n2="$(expected f2 count)"
apply_clause "f " Filter "word <> 'charlie'" "Filter 'word <> 'charlie'' applied"
wait_screen "Shape  $n2 x 200" 5 || fail "the second filter's shape is $n2 x 200: $(screen_text)"
expect_contains "both steps" "▶ Filter  c012 < 500 ▶ Filter  word <> 'charlie' ─" "$(bottom_line)"
expect_cells "the second filter's first row" 3 first "1 $(expected f2 first 0 10)"
expect_cells "the second filter's fourth row" 6 first "4 $(expected f2 first 3 10)"
for range in "0 2" "70 3" "$((n2 - 1)) 1"; do
  read -r offset count <<<"$range"
  ctl rows --pid "$PID" --offset "$offset" --count "$count"
  expect_eq "ctl rows from $offset, $count of them, of the second filter, every column" \
    "$(expected f2 json "$offset" "$count")" "$(json_eval "$OUT" 'v["rows"]')"
  expect_eq "ctl rows counts the second filter's rows" "$n2" "$(json_eval "$OUT" 'v["total"]')"
done

# Row search over the second filter: a row it passes, and one the first filter passes but not the second.
found="$(expected f2 cell 40 tag)"
keys '?'
wait_screen "╭ Search ─" 5 || fail "? opens the search: $(screen_text)"
type_text "$found"
wait_screen "Shape  1 x 200" 5 || fail "the search for $found finds one row: $(screen_text)"
expect_cells "the row found" 6 first "1 $(expected f2 first 40 10)"
expect_contains "the search's step" "▶ Filter  word <> 'charlie' ▶ Search  $found ─" "$(bottom_line)"
keys Escape
wait_screen "Shape  $n2 x 200" 5 || fail "Esc restores the second filter: $(screen_text)"
missing="$(expected left_out cell 3 tag)"
keys '?'
wait_screen "╭ Search ─" 5 || fail "? opens the search again: $(screen_text)"
type_text "$missing"
wait_screen "Shape  0 x 200" 5 || fail "the search for $missing, which the second filter left out, finds none: $(screen_text)"
keys Escape
wait_screen "Shape  $n2 x 200" 5 || fail "Esc restores the second filter again: $(screen_text)"

# The export wizard writes the second filter's rows.
open_csv_path_step
type_text "filtered.csv"
keys Enter
wait_screen "Data frame exported to 'filtered.csv' in CSV format" || fail "the export's status: $(screen_text)"
expect_eq "the exported file holds the second filter's rows" equal "$(expected f2 csv "$WORK/filtered.csv")"

# An order over the second filter.
apply_clause "o " Order "c099 DESC" "Data frame ordered by 'c099 DESC'"
expect_contains "the order's step and shape" "▶ Filter  word <> 'charlie' ▶ Order  c099 DESC ─" "$(bottom_line)"
expect_contains "the order keeps the rows" "Shape  $n2 x 200" "$(bottom_line)"
expect_cells "the ordered first row" 3 first "1 $(expected sorted first 0 10)"
keys End
expect_cells "the ordered last row" 29 first "$n2 $(expected sorted first $((n2 - 1)) 10)"
ctl export csv --pid "$PID" sorted.csv
expect_eq "ctl export of the order: status" 0 "$STATUS"
expect_eq "the exported file holds the ordered rows" equal "$(expected sorted csv "$WORK/sorted.csv")"

# Back to the second filter, still drawn from its rows.
keys q
wait_screen "▶ Filter  word <> 'charlie' ─" 5 || fail "q pops the order: $(screen_text)"
expect_cells "the second filter's first row again" 3 first "1 $(expected f2 first 0 10)"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"
expect_terminal_restored "after the wide filters"

finish
