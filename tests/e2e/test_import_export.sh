#!/usr/bin/env bash
# The import and export wizards in a real terminal (tmux): a CSV imported through the palette's Import entry, the
# format picker and the wizard's steps; a view exported to a CSV file read back by Python's csv module, and to the
# clipboard as JSON through the terminal's OSC 52 sequence.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/data"
DATA="$WORK/data"
printf 'name;note\nann;"a;b"\nbob;plain\nÉmile;"two\nlines"\n' >"$DATA/people.csv"

# The wizard's path step starts in the working directory.
start_pane 100 30 "cd '$DATA' && '$ZV'"
wait_tui || fail "zv takes the screen"
sleep 0.3
tmux_cmd set-option -g set-clipboard on

# Import: ':' and "Import" open the format picker; Csv, File, the path completed from "peo", then the options.
keys :
type_text "Import"
keys Enter
wait_screen "╭ Format " || fail "the palette's Import opens the format picker: $(screen_text)"
keys Enter
wait_screen "╭ Import Source " || fail "Csv opens the wizard: $(screen_text)"
expect_contains "the sources" "File" "$(screen_text | sed -n 5p)"
keys Enter
wait_screen "╭ File Path " || fail "File opens the path input: $(screen_text)"
expect_contains "the path starts in the working directory" "│$DATA/" "$(screen_text | sed -n 5p)"
expect_contains "the directory's file is listed" "│people.csv" "$(screen_text | sed -n 7p)"
type_text "peo"
keys Enter
wait_screen "╭ Has Header " || fail "Enter on the file asks for the header: $(screen_text)"
keys Enter
wait_screen "╭ Separator " || fail "then the separator: $(screen_text)"
keys BSpace
type_text ";"
keys Enter
wait_screen "╭ Quote " || fail "then the quote: $(screen_text)"
keys Enter
# The status box wraps at 64 columns: the path may stand on the next line.
wait_screen "1 data frame(s) were imported from" || fail "the import's status: $(screen_text)"
expect_contains "the status names the file" "people.csv" "$(screen_text | grep -A1 'were imported from')"
expect_contains "the table opens in a tab" "Table  people" "$(screen_text | tail -1)"
expect_contains "the quoted separator stays in its field" "a;b" "$(screen_text)"
expect_contains "the shape" "Shape  3 x 2" "$(screen_text | tail -1)"

# An unparsable URL keeps the URL step with the parser's message.
keys :
type_text "Import"
keys Enter Enter Down Down Enter
wait_screen "╭ URL " || fail "Url opens the URL input: $(screen_text)"
type_text "example.com/x.csv"
keys Enter
wait_screen "relative URL without a base" || fail "the URL parser's message: $(screen_text)"
expect_contains "the URL step stays" "╭ URL " "$(screen_text)"
keys Escape
sleep 0.3
expect_eq "Esc closes the wizard" "" "$(screen_text | grep -o '╭ URL')"

# Export: ':' and "Export", Csv, the prefilled separator and quote, File, a file name.
keys :
type_text "Export"
keys Enter
wait_screen "╭ Format " || fail "the palette's Export opens the format picker: $(screen_text)"
expect_contains "the export formats" "JsonL" "$(screen_text)"
keys Enter
wait_screen "╭ Separator " || fail "Csv opens the export wizard: $(screen_text)"
keys Enter
wait_screen "╭ Quote " || fail "then the quote: $(screen_text)"
keys Enter
wait_screen "╭ Export Target " || fail "then the target: $(screen_text)"
keys Enter
wait_screen "╭ File Path " || fail "File asks for the path: $(screen_text)"
type_text "out.csv"
keys Enter
wait_screen "Data frame exported to 'out.csv' in CSV format" || fail "the export's status: $(screen_text)"
read_csv='import csv, sys; print(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8"))))'
expect_eq "the export's file holds the table" \
  "[['name', 'note'], ['ann', 'a;b'], ['bob', 'plain'], ['Émile', 'two\\nlines']]" \
  "$(python3 -c "$read_csv" "$DATA/out.csv")"

# A filtered view to the clipboard as JSON: the terminal receives the copy.
keys :
type_text "f "
type_text "name <> 'bob'"
keys Enter
wait_screen "applied" || fail "the filter applies: $(screen_text)"
keys :
type_text "Export"
keys Enter Down Down Down Enter
wait_screen "╭ Export Target " || fail "Json asks for the target: $(screen_text)"
keys Down Enter
wait_screen "Data frame exported to clipboard in JSON format" || fail "the clipboard export's status: $(screen_text)"
expect_eq "the clipboard holds the filtered view" \
  "[{'name': 'ann', 'note': 'a;b'}, {'name': 'Émile', 'note': 'two\\nlines'}]" \
  "$(tmux_cmd show-buffer 2>/dev/null | python3 -c 'import json, sys; print(json.load(sys.stdin))')"

# A failed export leaves the wizard open behind the error.
keys :
type_text "Export"
keys Enter Up Enter
wait_screen "╭ File Path " || fail "Avro opens at its path: $(screen_text)"
type_text "missing/x.avro"
keys Enter
sleep 0.5
expect_eq "no success message" "" "$(screen_text | grep -o 'exported to')"
keys Escape
sleep 0.3
expect_contains "the wizard is still open" "╭ File Path " "$(screen_text)"
keys Escape
sleep 0.3
expect_eq "Esc closes it" "" "$(screen_text | grep -o '╭ File Path')"
expect_eq "nothing was written" "" "$(ls "$DATA" | grep -v -e '^people.csv$' -e '^out.csv$')"

keys Q
expect_eq "Q quits" 0 "$(wait_exit)"
expect_terminal_restored "after the wizards"

# The fixed-width wizard with every default reads the file as the command line does (the wizard infers no types,
# so neither does the command line here): the same cells, through `zv ctl rows` of each viewer.
printf 'item    amount\napple   100\nkiwi    25\nmango   4200\n' >"$DATA/stock.txt"
viewer_pid() { ps -o pid= --ppid "$(tmux_cmd display -p '#{pane_pid}')" | head -1 | tr -d ' '; }
start_pane 100 30 "cd '$DATA' && '$ZV' --no-type-inference -f fwf stock.txt"
wait_screen "Shape  3 x 2" || fail "the command line reads the file: $(screen_text)"
cli_rows="$("$ZV" ctl rows --pid "$(viewer_pid)")"
expect_contains "the command line's cells" '"amount": "4200"' "$cli_rows"
keys Q
wait_exit >/dev/null
start_pane 100 30 "cd '$DATA' && '$ZV'"
wait_tui || fail "zv takes the screen"
keys :
type_text "Import"
keys Enter
wait_screen "╭ Format " || fail "the format picker opens: $(screen_text)"
type_text "Fwf"
keys Enter Enter
wait_screen "╭ File Path " || fail "Fwf and File open the path input: $(screen_text)"
type_text "stock"
keys Enter
for step in "Widths" "Has Header" "Separator Length" "Flexible Width"; do
  wait_screen "╭ $step " || fail "the wizard asks $step: $(screen_text)"
  keys Enter
done
wait_screen "Shape  3 x 2" || fail "the defaults read the table: $(screen_text)"
expect_contains "the header's last column whole" "amount" "$(screen_text | sed -n 2p)"
expect_eq "the wizard's cells are the command line's" "$cli_rows" "$("$ZV" ctl rows --pid "$(viewer_pid)")"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"
finish
