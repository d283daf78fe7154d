#!/usr/bin/env bash
# Fixed-width, logfmt, HTML, Markdown and workbook sources through start-up loading (the catalogue dump tool
# built next to zv): reader choice by extension and --format, files and piped standard input, errors.
source "$(dirname "$0")/lib.sh"
DUMP="$(dirname "$ZV")/velmor_catalogue_dump"
TEXT="$ROOT/tests/data/text"
BOOKS="$ROOT/tests/data/workbooks"

out="$("$DUMP" --rows 5 "$TEXT/people.fwf" </dev/null)"
expect_contains "fwf by extension, widths detected" "table people | origin File $TEXT/people.fwf | 3 x 3" "$out"
expect_contains "fwf header names" "column city: String" "$out"
expect_contains "fwf columns typed after reading" "column id: Int64 nulls 0 min 3 max 42" "$out"
expect_contains "fwf characters, not bytes" $'  row 3 "Jos\xc3\xa9" "Lyon"' "$out"

out="$("$DUMP" --widths 2,9 --no-header --no-flexible-width --rows 1 "$TEXT/people.fwf" </dev/null)"
expect_contains "fwf given widths without header" "| 4 x 2 |" "$out"
expect_contains "fwf given widths split" $'  row "id" "name   c"' "$out"

out="$(printf 'ab cd\n12 34\n' | "$DUMP" --format fwf --no-type-inference)"
expect_contains "fwf from standard input" "table Stdin | origin Stdin | 1 x 2" "$out"
expect_contains "fwf piped rows" '  row "12" "34"' "$out"

err="$(printf '' | "$DUMP" --format fwf 2>&1)"; rc=$?
expect_eq "empty fwf with a header exits 1" 1 "$rc"
expect_eq "empty fwf text" "Error: Empty line" "$err"

out="$("$DUMP" --format logfmt --rows 4 "$TEXT/app.logfmt" </dev/null)"
expect_contains "logfmt one row per line" "table app | origin File $TEXT/app.logfmt | 4 x 6" "$out"
expect_contains "logfmt quoted value keeps escapes" '"slow \"disk\""' "$out"
expect_contains "logfmt blank line keeps its row" "  row null null null null null null" "$out"
expect_contains "logfmt values typed" "column port: Int64 nulls 3" "$out"

out="$("$DUMP" "$TEXT/app.logfmt" 2>&1 </dev/null)"
expect_contains "a .logfmt file without --format is CSV" "table app" "$out"

out="$(printf 'level=info n=1\nlevel=warn\n' | "$DUMP" --format logfmt -)"
expect_contains "logfmt from a dash" "table Stdin | origin Stdin | 2 x 2 | nulls 1" "$out"

out="$("$DUMP" --rows 3 "$TEXT/tables.html" </dev/null)"
expect_contains "html tables numbered" "table html_table_1 | origin File $TEXT/tables.html | 2 x 3" "$out"
expect_contains "html second table" "table html_table_2 | origin File $TEXT/tables.html | 2 x 2" "$out"
expect_contains "html entity and short row" '  row "Pear & Plum" 2 "note"' "$out"
expect_contains "html empty header named column" "column column: String nulls 1" "$out"

out="$(cat "$TEXT/tables.html" | "$DUMP" --format html)"
expect_contains "html from standard input" "table html_table_1 | origin Stdin | 2 x 3" "$out"

out="$("$DUMP" "$TEXT/tables.html" "$TEXT/tables.html" </dev/null)"
expect_contains "the catalogue makes repeated table names unique" "table html_table_1_2" "$out"

out="$("$DUMP" --rows 3 "$TEXT/tables.md" </dev/null)"
expect_contains "markdown tables numbered" "table markdown_table_1 | origin File $TEXT/tables.md | 3 x 3" "$out"
expect_contains "markdown inline markup as text" '  row "cyd" 11 "x | y"' "$out"
expect_contains "markdown header-only table of null columns" "column only: Null" "$out"

out="$(printf '| a | b |\n|-|-|\n| 1 | 2 |\n' | "$DUMP" --format markdown)"
expect_contains "markdown from standard input" "table markdown_table_1 | origin Stdin | 1 x 2" "$out"

out="$(printf 'no tables here\n' | "$DUMP" --format markdown 2>&1)"; rc=$?
expect_eq "markdown without tables loads nothing" 0 "$rc"
expect_eq "markdown without tables prints no table" "" "$out"

out="$("$DUMP" --rows 2 "$BOOKS/sheets.xlsx" </dev/null)"
expect_contains "xlsx sheets in workbook order" $'table b | origin File '"$BOOKS"'/sheets.xlsx | 3 x 27' "$out"
expect_contains "xlsx sheet range C3:D4" "table a | origin File $BOOKS/sheets.xlsx | 2 x 2" "$out"
expect_contains "xlsx range starts at C" "  column C: Float64" "$out"
expect_contains "xlsx empty sheet" "table empty | origin File $BOOKS/sheets.xlsx | 0 x 0" "$out"
expect_contains "xlsx column without values is null" "  column L: Null" "$out"

for kind in xlsm xlsb xls; do
  out="$("$DUMP" --rows 2 "$BOOKS/sheets.$kind" </dev/null)"
  expect_contains "$kind by extension" "table a | origin File $BOOKS/sheets.$kind | 2 x 2" "$out"
  expect_contains "$kind cells" '  row 42 "x"' "$out"
done

out="$("$DUMP" --format excel --rows 2 "$BOOKS/sheets.ods" </dev/null)"
expect_contains "ods with --format excel, sheets by name" "table Repeated | origin File $BOOKS/sheets.ods | 3 x 2" "$out"

out="$("$DUMP" --format excel < "$BOOKS/sheets.xlsx")"
expect_contains "workbook from standard input" "table b | origin Stdin | 3 x 27" "$out"

err="$("$DUMP" --format excel "$TEXT/people.fwf" 2>&1 </dev/null)"; rc=$?
expect_eq "text as a workbook exits 1" 1 "$rc"
expect_eq "text as a workbook" "Error: Cannot detect file format" "$err"

err="$("$DUMP" "$BOOKS/encrypted.xls" 2>&1 </dev/null)"; rc=$?
expect_eq "encrypted workbook exits 1" 1 "$rc"
expect_contains "encrypted workbook named" "encrypted" "$err"

for format in fwf logfmt html markdown; do
  err="$(printf 'a=\xff\n' | "$DUMP" --format "$format" 2>&1)"; rc=$?
  expect_eq "$format invalid UTF-8 exits 1" 1 "$rc"
  expect_eq "$format invalid UTF-8 text" "Error: stream did not contain valid UTF-8" "$err"
  err="$("$DUMP" --format "$format" "$WORK/missing" 2>&1 </dev/null)"
  expect_eq "$format missing file" "Error: No such file or directory (os error 2)" "$err"
done

finish
