#!/usr/bin/env bash
# A binary workbook written with short cell records, a damaged xls workbook and a Markdown table with code spans,
# through every road: start-up loading, the viewer's grid, `zv ctl import` and the import wizard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
DUMP="$(dirname "$ZV")/velmor_catalogue_dump"
DATA="$WORK/data"
mkdir -p "$DATA"
cp "$ROOT/tests/data/workbooks/short_cells.xlsb" "$ROOT/tests/data/text/code_spans.md" "$DATA/"
# small.xls with sheet a's C3 moved to column 65026, far beyond the format's 256.
/usr/bin/python3 - "$ROOT/tests/data/workbooks/small.xls" "$DATA/damaged.xls" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
cell = b"\x7E\x02\x0A\x00\x02\x00\x02\x00"
at = data.index(cell)
open(sys.argv[2], "wb").write(data[:at + 6] + b"\x02\xFE" + data[at + 8:])
EOF
DAMAGED="the workbook is damaged: a cell lies beyond the sheet's 256 columns"

# Start-up loading.
out="$("$DUMP" --rows 2 "$DATA/short_cells.xlsb" </dev/null)"
expect_contains "short cells keep their columns" "table short | origin File $DATA/short_cells.xlsb | 4 x 9" "$out"
expect_contains "short cells after a full one" '  row "1.5" 2 0.25 "true" "#DIV/0!" "text" "x" null 7' "$out"
expect_contains "a short cell opening its row" '  row "first" 3 null null null "far" "false" null null' "$out"
err="$("$DUMP" "$DATA/damaged.xls" 2>&1 </dev/null)"; rc=$?
expect_eq "a damaged xls exits 1" 1 "$rc"
expect_eq "a damaged xls in our words" "Error: $DAMAGED" "$err"
out="$("$DUMP" "$DATA/code_spans.md" </dev/null)"
expect_contains "an escaped pipe in code" '  row "a|b" "kept"' "$out"
expect_contains "a bare pipe in code ends the cell" '  row "`p" "q`"' "$out"

# The viewer's grid.
start_viewer 120 20 "$DATA" short_cells.xlsb
wait_screen "#DIV/0!" || fail "the short cells are drawn: $(screen_text)"
expect_contains "the short cells' row" "first" "$(screen_text)"
expect_contains "the sheet's columns" "Shape  4 x 9" "$(screen_text | tail -1)"

# `zv ctl import`.
ctl import excel --pid "$PID" short_cells.xlsb
expect_ok "ctl import of short cells" $'{\n  "tables": [\n    "short_2"\n  ]\n}'
ctl import excel --pid "$PID" damaged.xls
expect_error "ctl import of a damaged xls" "Import failed: $DAMAGED"
ctl import markdown --pid "$PID" code_spans.md
expect_ok "ctl import of code spans" $'{\n  "tables": [\n    "markdown_table_1"\n  ]\n}'
ctl sql --pid "$PID" "SELECT * FROM short_2"
ctl rows --pid "$PID" --offset 0 --count 2
expect_eq "the imported short cells" \
  '[{"A": "1.5", "B": "2", "C": "0.25", "D": "true", "E": "#DIV/0!", "F": "text", "G": "x", "H": null, "I": "7"}, {"A": "first", "B": "3", "C": null, "D": null, "E": null, "F": "far", "G": "false", "H": null, "I": null}]' \
  "$(json_eval "$OUT" 'v["rows"]')"
ctl sql --pid "$PID" "SELECT * FROM markdown_table_1"
ctl rows --pid "$PID" --offset 0 --count 2
expect_eq "the imported code spans" '[{"code": "a|b", "note": "kept"}, {"code": "`p", "note": "q`"}]' \
  "$(json_eval "$OUT" 'v["rows"]')"

# The import wizard: ':' Import, a format, File, the path.
wizard_import() { # <format> <file>
  keys :
  type_text "Import"
  keys Enter
  wait_screen "╭ Format " || fail "the format picker: $(screen_text)"
  type_text "$1"
  keys Enter
  wait_screen "╭ Import Source " || fail "$1 opens the wizard: $(screen_text)"
  keys Enter
  wait_screen "╭ File Path " || fail "File opens the path input: $(screen_text)"
  type_text "$2"
  keys Enter
}
wizard_import Excel damaged.xls
# The error popup wraps its text.
wait_screen "${DAMAGED% columns}" || fail "the wizard shows the damaged workbook's error: $(screen_text)"
keys Escape Escape
sleep 0.3
wizard_import Excel short_cells.xlsb
wait_screen "1 data frame(s) were imported from" || fail "the wizard imports the short cells: $(screen_text)"
expect_contains "the wizard's tab" "Shape  4 x 9" "$(screen_text | tail -1)"
expect_contains "the wizard's short cells" "#DIV/0!" "$(screen_text)"
wizard_import Markdown code_spans.md
wait_screen "1 data frame(s) were imported from" || fail "the wizard imports the code spans: $(screen_text)"
expect_contains "the wizard's code spans" "a|b" "$(screen_text)"
expect_contains "the wizard's split code span" "q\`" "$(screen_text)"

finish
