#!/usr/bin/env bash
# Start-up loading through the catalogue dump tool (built next to zv): naming, origins, stacking, stdin.
source "$(dirname "$0")/lib.sh"
DUMP="$(dirname "$ZV")/velmor_catalogue_dump"
DATA="$ROOT/tests/data"

out="$("$DUMP" "$DATA/sales.2024.csv" "$DATA/other/sales.2024.csv" </dev/null)"
expect_contains "file table named after the stem" "table sales.2024 | origin File $DATA/sales.2024.csv | 5 x 2" "$out"
expect_contains "same name again gets _2" "table sales.2024_2 | origin File $DATA/other/sales.2024.csv | 1 x 2" "$out"
expect_contains "ints inferred" "column amount: Int64 nulls 0 min 10 max 50" "$out"

out="$(printf 'x;y\n1;2.5\n' | "$DUMP" --separator ';')"
expect_contains "piped stdin is the fallback" "table Stdin | origin Stdin | 1 x 2" "$out"
expect_contains "stdin typed" "column y: Float64" "$out"

out="$(printf 'x\n1\n' | "$DUMP" "$DATA/sales.2024.csv")"
expect_eq "stdin not read when a file was loaded" "1" "$(grep -c '^table' <<<"$out")"

out="$(printf 'x\n1\n2\n' | "$DUMP" - -)"
expect_contains "dash is stdin" "table Stdin | origin Stdin | 2 x 1" "$out"
expect_contains "second dash reads the same bytes" "table Stdin_2 | origin Stdin | 2 x 1" "$out"

out="$("$DUMP" --rows 5 --multiparts "$DATA/parts/a.csv" --multiparts "$DATA/parts/c.csv" --multiparts "$DATA/parts/b.csv" </dev/null)"
expect_contains "parts of one schema stack under the first name" "table a | origin File a | 3 x 2" "$out"
expect_contains "rows of a then b" $'  row 1 "ann"\n  row 2 "bob"\n  row 3 "cyd"' "$out"
expect_contains "another schema is its own table" "table c | origin File c | 1 x 2" "$out"

out="$("$DUMP" --no-type-inference "$DATA/sales.2024.csv" </dev/null)"
expect_contains "no type inference keeps text" "column amount: String" "$out"

out="$("$DUMP" --max-rows 2 "$DATA/sales.2024.csv" </dev/null)"
expect_contains "max rows" "| 2 x 2 |" "$out"

err="$("$DUMP" 'C:\x.csv' 2>&1 </dev/null)"; rc=$?
expect_eq "bad scheme exits 1" 1 "$rc"
expect_eq "bad scheme text" "Error: Unsupported url scheme: c" "$err"

err="$("$DUMP" "$DATA/missing.csv" 2>&1 </dev/null)"; rc=$?
expect_eq "missing file exits 1" 1 "$rc"
expect_eq "missing file text" "Error: No such file or directory (os error 2)" "$err"

err="$("$DUMP" "$DATA/ragged.csv" 2>&1 </dev/null)"; rc=$?
expect_eq "ragged line exits 1" 1 "$rc"
expect_contains "ragged line names the setting" "--truncate-ragged-lines" "$err"
out="$("$DUMP" --truncate-ragged-lines "$DATA/ragged.csv" </dev/null)"
expect_contains "ragged line cut" "| 2 x 2 |" "$out"

err="$(printf '' | "$DUMP" 2>&1)"; rc=$?
expect_eq "empty stdin exits 1" 1 "$rc"
expect_eq "empty stdin text" "Error: no data: empty CSV" "$err"

err="$("$DUMP" --format parquet "$DATA/sales.2024.csv" 2>&1 </dev/null)"; rc=$?
expect_eq "format wins over the extension" 1 "$rc"
expect_contains "the parquet reader's error" "No magic bytes found at end of file '$DATA/sales.2024.csv'" "$err"

cp "$DATA/sales.2024.csv" "$WORK/we\"ird.csv"
out="$("$DUMP" "$WORK/we\"ird.csv" </dev/null)"
expect_contains "quoted table name opens" 'table we"ird | origin File' "$out"
expect_contains "its rows are read back" '  row "north" 10' "$out"

gzip -c "$DATA/sales.2024.csv" > "$WORK/packed.csv"
err="$("$DUMP" "$WORK/packed.csv" 2>&1 </dev/null)"; rc=$?
expect_eq "compressed input exits 1" 1 "$rc"
expect_contains "compressed input named" "gzip" "$err"

finish
