#!/usr/bin/env bash
# The plots and the schema view in a real terminal (tmux): a histogram of a number and of a text column, a scatter
# plot grouped by a column, and the schema view with its statistics, checked cell by cell.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home" LC_ALL=C.UTF-8
mkdir -p "$HOME"
DATA="$WORK/points.csv"
cat >"$DATA" <<'EOF'
kind,x,y
a,1,60
a,1,50
a,1,40
b,2,30
c,5,20
b,6,10
EOF

# row <n>: line n (from 1) of the screen; cells <n> <column> <count>: `count` cells of it from `column` (from 0).
row() { screen_text | sed -n "${1}p"; }
cells() {
  local line
  line="$(row "$1")"
  echo "${line:$2:$3}"
}
# expect_cells <what> <expected> <n> <column> <count>: the cells show the text within 5 seconds.
expect_cells() {
  local what="$1" expected="$2"
  shift 2
  wait_until 5 cells_are "$expected" "$@"
  expect_eq "$what" "$expected" "$(cells "$@")"
}
cells_are() { [ "$1" == "$(cells "$2" "$3" "$4")" ]; }
status_gone() { ! screen_has "Bucket count"; }
palette() {
  keys :
  tmux_cmd send-keys -l -- "$1"
  sleep 0.3
  keys Enter
}

start_pane 100 30 "'$ZV' '$DATA'"
wait_screen "Shape  6 x 3" || fail "zv shows the table: $(screen_text)"

# Histogram of x in 3 buckets: the bucket step first refuses 100.
palette Histogram
wait_screen "╭ Column " || fail "Histogram opens the column picker: $(screen_text)"
expect_eq "the picker lists the columns in frame order" "│kind│x│y" "$(cells 7 10 5)$(cells 8 10 2)$(cells 9 10 2)"
keys Down Enter
wait_screen "╭ Buckets " || fail "a number column asks for the bucket count: $(screen_text)"
expect_cells "the count starts at 24" "│24 " 5 10 4
keys BSpace BSpace 1 0 0 Enter
wait_screen "Bucket count must be between 2 and 100" 5 || fail "100 buckets are refused: $(screen_text)"
expect_cells "the bucket step stays open" "│100" 5 10 4
keys BSpace BSpace BSpace 3 Enter
wait_screen "╭ Histogram Plot " || fail "the plot replaces the set-up: $(screen_text)"
expect_cells "the box less 7 columns and 3 rows" "╭ Histogram Plot ─" 4 7 18
expect_cells "first bucket" "│ 1.00 - 2.67 4 █" 5 7 17
expect_cells "empty middle bucket" "│ 2.67 - 4.33 0  " 6 7 17
expect_cells "last bucket holds the maximum" "│ 4.33 - 6.00 2 █" 7 7 17
expect_cells "the largest bar spans the area" "█│" 5 91 2
expect_cells "a half bar" "$(printf '█%.0s' {1..20})" 7 23 20
expect_cells "ends half way" " " 7 60 1
keys q
sleep 0.3
expect_eq "q closes the plot" "" "$(screen_text | grep -o 'Histogram Plot')"

# More buckets than rows: Shift+J and Shift+K scroll, never past the last page.
palette Histogram
wait_screen "╭ Column " || fail "the picker opens again"
keys Down Enter BSpace BSpace 3 0 Enter
wait_screen "╭ Histogram Plot " || fail "30 buckets: $(screen_text)"
expect_cells "the first of 22 rows" "│ 1.00 - 1.17 3 " 5 7 16
expect_cells "the last of 22 rows" "│ 4.50 - 4.67 0 " 26 7 16
keys J
expect_cells "Shift+J scrolls one bar" "│ 1.17 - 1.33 0 " 5 7 16
keys J J J J J J J J J J
expect_cells "the last page stays full" "│ 5.83 - 6.00 1 " 26 7 16
keys K
expect_cells "Shift+K scrolls back" "│ 2.17 - 2.33 0 " 5 7 16
keys Escape
sleep 0.3

# Histogram of a text column: no bucket step, one bar per value, most frequent first.
palette Histogram
wait_screen "╭ Column " || fail "the picker opens again"
keys Enter
wait_screen "╭ Histogram Plot " || fail "a text column is plotted at once: $(screen_text)"
expect_cells "most frequent first" "│a 3 █" 5 7 6
expect_cells "then b" "│b 2 █" 6 7 6
expect_cells "then c" "│c 1 █" 7 7 6
expect_cells "a's bar reaches the border" "█│" 5 91 2
expect_cells "c's bar" "$(printf '█%.0s' {1..10})" 7 12 10
expect_cells "is a third" " " 7 40 1
wait_until 10 status_gone || fail "the status message goes: $(screen_text)"
expect_cells "the scroll hint, centred" "╰─────────────────────────────── Scroll  Shift+↓↑/JK ────────────────────────────────╯" 27 7 86
keys Escape
sleep 0.3

# Scatter plot of x against y, coloured by kind.
palette ScatterPlot
wait_screen "╭ Axis X " || fail "ScatterPlot opens the X picker: $(screen_text)"
expect_eq "numbers only" "│x│y" "$(cells 7 10 2)$(cells 8 10 2)"
keys Enter
wait_screen "╭ Axis Y " || fail "then the Y picker"
expect_cells "without the X column" "│y" 7 10 2
keys Enter
wait_screen "╭ Color By " || fail "then the colour picker"
expect_eq "None, then what groups" "│None│kind│x│y" "$(cells 7 10 5)$(cells 8 10 5)$(cells 9 10 2)$(cells 10 10 2)"
keys Down Enter
wait_screen "Scatter Plot" || fail "the plot replaces the set-up: $(screen_text)"
expect_contains "centred title" "──── Scatter Plot ────" "$(row 4)"
expect_eq "every point is drawn" 6 "$(screen_text | grep -o '•' | wc -l)"
expect_contains "the y axis maximum" "60.00│" "$(row 6)"
expect_contains "the x axis labels" "1.00" "$(row 26)"
expect_contains "the x axis labels" "6.00" "$(row 26)"
expect_eq "the legend lists the groups by name" "│a││b││c│" "$(screen_text | grep -o '│[abc]│' | tr -d '\n')"
keys Escape
sleep 0.3
expect_eq "Esc closes the plot" 0 "$(screen_text | grep -c '•')"

# The schema view: the tables on the left, the selected one's information on the right.
palette Schema
wait_screen "Tables" || fail "Schema shows the view: $(screen_text)"
expect_cells "the tables list" "╭─────────────── Tables ───────────────╮" 1 0 40
expect_cells "one numbered row" "│ 1 points " 2 0 11
expect_cells "the hints" "╰── Open  Enter   Unload  Backspace ───╯" 30 0 40
expect_contains "the origin" "│Path                    $DATA" "$(row 2)"
expect_contains "the shape" "│Shape                   6 x 3 " "$(row 3)"
expect_contains "the null count" "│Total Null Count        0 " "$(row 5)"
expect_contains "statistics header" "│Name      Type      Estimated Null Coun Min       Max " "$(row 7)"
expect_contains "a text column" "│kind      String    " "$(row 8)"
expect_contains "its bounds" " 0         a         c " "$(row 8)"
expect_contains "a number column" " 0         10        60 " "$(row 10)"
keys BSpace
wait_screen "No data frame found" 5 || fail "unloading the last table explains: $(screen_text)"
keys Escape
wait_screen "Shape  6 x 3" 5 || fail "Esc goes back to the tab, which keeps its data: $(screen_text)"
keys q
wait_screen "Press :" 5 || fail "q closes the tab: $(screen_text)"
keys q
expect_eq "q quits" 0 "$(wait_exit)"
expect_terminal_restored "after the plots"

finish
