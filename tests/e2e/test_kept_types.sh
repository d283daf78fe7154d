#!/usr/bin/env bash
# Time units, zones and null columns as the files of independent tools hold them, through the real binary: the
# grid's cells, the schema view, `zv ctl schema`, `zv ctl import`, and exports read back by the same tools. Damaged
# JSON fails in our words, with its place, on the command line and through `zv ctl import`.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
TOOLS="$VELMOR_TEST_TOOLS"
ARROWJS="$ROOT/tests/arrow/scripts/arrowjs.mjs"
PARQUET="$ROOT/tests/readers/scripts/parquet_cross.mjs"
AVRO="$ROOT/tests/readers/scripts/avro_cross.py"
PY=/usr/bin/python3
mkdir -p "$WORK/data" "$WORK/client"
ARROWJS_DIR="$TOOLS" node "$ARROWJS" make-typed "$WORK/data" || fail "apache-arrow writes its files"
TOOLS_DIR="$TOOLS" node "$PARQUET" make "$WORK/data" || fail "hyparquet-writer writes its files"
$PY "$AVRO" make "$WORK/data" || fail "python3-avro writes its files"
printf '[{"a":1},{"a":2},' >"$WORK/data/cut.json"
printf '{"a":1}\n{"a":2}\n{"a" 3}\n' >"$WORK/data/bad.jsonl"
CUT="cut.json: the JSON array is cut short: the input ends on line 1 before the array is closed"
BAD='Malformed JSON in file "bad.jsonl", at byte 6 in line 3: unexpected character.'
err="$(cd "$WORK/data" && "$ZV" cut.json 2>&1 >/dev/null </dev/null)"; rc=$?
expect_eq "a cut JSON array on the command line exits 1" 1 "$rc"
expect_eq "a cut JSON array on the command line" "Error: $CUT" "$err"
err="$(cd "$WORK/data" && "$ZV" bad.jsonl 2>&1 >/dev/null </dev/null)"
expect_eq "a bad JSON line on the command line, on its line" "Error: $BAD" "$err"

arrow_cells() { ARROWJS_DIR="$TOOLS" node "$ARROWJS" cells "$1"; }
parquet_cells() { TOOLS_DIR="$TOOLS" node "$PARQUET" cells "$1"; }

start_viewer 240 24 "$WORK/data" typed_plain.arrow typed_uncompressed.parquet
wait_screen "typed_plain" || fail "the table opens: $(screen_text)"
# The first row: a zoned nanosecond instant and seconds shown as UTC wall times, without their fraction.
expect_contains "the grid's cells" "2023-11-14 22:13:20  2023-11-14 22:13:20  1970-01-02 00:00:00" "$(screen_text)"

ctl schema --pid "$PID"
expect_eq "zv ctl schema: every unit and zone as the file has it" \
  '[{"Datetime": ["Nanoseconds", "Europe/Berlin"]}, {"Datetime": ["Milliseconds", null]}, {"Datetime": ["Milliseconds", "Asia/Tokyo"]}, {"Datetime": ["Milliseconds", null]}, {"Datetime": ["Milliseconds", "America/New_York"]}, {"Datetime": ["Microseconds", "UTC"]}, {"Datetime": ["Nanoseconds", null]}, "Null", "String", {"List": {"Datetime": ["Milliseconds", "UTC"]}}, "Int64"]' \
  "$(json_eval "$OUT" '[c["dtype"] for c in v["schema"]["typed_plain"]["schema"].values()]')"
expect_eq "zv ctl schema: the bounds in the column's unit" '[{"Datetime": [-1, "Nanoseconds", "Europe/Berlin"]}, {"Datetime": [1700000000123456789, "Nanoseconds", "Europe/Berlin"]}]' \
  "$(json_eval "$OUT" '[v["schema"]["typed_plain"]["schema"]["berlin"][k] for k in ("min", "max")]')"

ctl import json --pid "$PID" cut.json
expect_error "zv ctl import of a cut JSON array" "Import failed: $CUT"
ctl import jsonl --pid "$PID" bad.jsonl
expect_error "zv ctl import of a bad JSON line" "Import failed: $BAD"
ctl import parquet --pid "$PID" typed_snappy.parquet
expect_ok "zv ctl import parquet" $'{\n  "tables": [\n    "typed_snappy"\n  ]\n}'
ctl import avro --pid "$PID" typed_deflate.avro
expect_eq "zv ctl import avro: status" 0 "$STATUS"
ctl schema --pid "$PID"
expect_eq "imported Parquet keeps the footer's units, UTC and the null type" \
  '[{"Datetime": ["Milliseconds", "UTC"]}, {"Datetime": ["Milliseconds", null]}, {"Datetime": ["Microseconds", null]}, {"Datetime": ["Microseconds", "UTC"]}, {"Datetime": ["Nanoseconds", "UTC"]}, {"Datetime": ["Nanoseconds", null]}, "Null"]' \
  "$(json_eval "$OUT" '[c["dtype"] for c in list(v["schema"]["typed_snappy"]["schema"].values())[:7]]')"
expect_eq "imported Avro keeps timestamp-millis" '[{"Datetime": ["Milliseconds", "UTC"]}, {"Datetime": ["Microseconds", "UTC"]}]' \
  "$(json_eval "$OUT" '[c["dtype"] for c in list(v["schema"]["typed_deflate"]["schema"].values())[:2]]')"

# The schema view lists the types by their names.
keys :
tmux_cmd send-keys -l -- "Schema"
sleep 0.3
keys Enter
wait_screen "Tables" || fail "the schema view opens: $(screen_text)"
expect_contains "the schema view's types" "Datetime(ns, Europe/Berlin)" "$(screen_text)"
expect_eq "the schema view's null column" 1 "$(screen_text | grep -cE '│nothing +Null +0 B +3 ')"
keys Escape

CLIENT_DIR="$WORK/client"
ctl tab-switch --pid "$PID" --tab-idx 1
expect_eq "the Parquet tab: status" 0 "$STATUS"
ctl export csv --pid "$PID" out.csv
expect_eq "export csv: status" 0 "$STATUS"
expect_eq "Python's csv reads each unit's fraction, and UTC as the offset" \
  "['2023-11-14T22:13:20.123+00:00', '1970-01-02T00:00:00.000', '2023-11-14T22:13:20.123456', '', '2023-11-14T22:13:20.123456789+00:00', '1970-01-01T00:00:00.000000001', '', '1', 'a']" \
  "$($PY -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline="")))[1])' "$WORK/client/out.csv")"
ctl tab-switch --pid "$PID" --tab-idx 0

ctl export arrow --pid "$PID" out.arrow
expect_eq "export arrow: status" 0 "$STATUS"
expect_eq "apache-arrow reads the units and zones back" \
  '["Timestamp<NANOSECOND, Europe/Berlin>", "Timestamp<MILLISECOND>", "Timestamp<MILLISECOND, Asia/Tokyo>", "Timestamp<MILLISECOND>", "Timestamp<MILLISECOND, America/New_York>", "Timestamp<MICROSECOND, UTC>", "Timestamp<NANOSECOND>"]' \
  "$(json_eval "$(arrow_cells "$WORK/client/out.arrow")" 'v["types"][:7]')"
expect_eq "apache-arrow reads the values back" "$(json_eval "$(arrow_cells "$WORK/data/typed_plain.arrow")" 'v["rows"]')" \
  "$(json_eval "$(arrow_cells "$WORK/client/out.arrow")" 'v["rows"]')"

ctl export parquet --pid "$PID" out.parquet
expect_eq "export parquet: status" 0 "$STATUS"
expect_eq "hyparquet reads every unit back" \
  '["TIMESTAMP(NANOS)", "TIMESTAMP(MILLIS)", "TIMESTAMP(MILLIS)", "TIMESTAMP(MILLIS)", "TIMESTAMP(MILLIS)", "TIMESTAMP(MICROS, UTC)", "TIMESTAMP(NANOS)"]' \
  "$(json_eval "$(parquet_cells "$WORK/client/out.parquet")" 'v["types"][:7]')"
expect_eq "hyparquet reads the nanoseconds back" '["1700000000123456789", "~", "-1"]' \
  "$(json_eval "$(parquet_cells "$WORK/client/out.parquet")" '[r[0] for r in v["rows"]]')"


keys q q q
expect_eq "the viewer quits" 0 "$(wait_exit)"
finish
