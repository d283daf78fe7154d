#!/usr/bin/env bash
# `zv ctl import` and `zv ctl export` against a real viewer in tmux: sources relative to the viewer's directory,
# exports relative to the client's, every written file read back by an independent reader.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
mkdir -p "$WORK/viewer/data" "$WORK/client"
PY=/usr/bin/python3

printf 'name;score\nann;1.5\n"b;ob";2\n' >"$WORK/viewer/data/scores.csv"
printf '| a |\n|---|\n| 1 |\n\ntext\n\n| b | c |\n|---|---|\n| 2 | 3 |\n' >"$WORK/viewer/data/two.md"
printf 'ab  cd\n12  34\n56  78\n' >"$WORK/viewer/data/fixed.txt"

start_viewer 100 20 "$WORK/viewer" "$CITIES"
wait_screen "Tokyo" || fail "the table is drawn: $(screen_text)"
CLIENT_DIR="$WORK/client"

ctl import csv --pid "$PID" data/scores.csv --separator ';'
expect_ok "import csv relative to the viewer" $'{\n  "tables": [\n    "scores"\n  ]\n}'
ctl import csv --pid "$PID" data/scores.csv --separator ';' --no-header --max-rows 2
expect_ok "a second import under a new name" $'{\n  "tables": [\n    "scores_2"\n  ]\n}'
ctl schema --pid "$PID"
expect_eq "the imports are registered with their origin as typed" \
  '[["cities", "scores", "scores_2"], {"File": "data/scores.csv"}, 2, 2]' \
  "$(json_eval "$OUT" '[list(v["schema"]), v["schema"]["scores"]["origin"], v["schema"]["scores"]["height"], v["schema"]["scores_2"]["height"]]')"
ctl tabs --pid "$PID"
expect_eq "no tab opens" 1 "$(json_eval "$OUT" 'len(v["tabs"])')"

ctl import markdown --pid "$PID" data/two.md
expect_ok "every table of a file" $'{\n  "tables": [\n    "markdown_table_1",\n    "markdown_table_2"\n  ]\n}'
ctl import fwf --pid "$PID" data/fixed.txt --widths ' 2, ,4' --separator-length 0
expect_ok "fixed width with a widths list" $'{\n  "tables": [\n    "fixed"\n  ]\n}'
ctl import fwf --pid "$PID" data/fixed.txt --widths '2,x'
expect_error "widths that do not parse" "Import failed: invalid digit found in string"
ctl import csv --pid "$PID" missing.csv
expect_error "a missing file" "Import failed: ..."
ctl import csv --pid "$PID" http://127.0.0.1:9/remote.csv
expect_error "a URL is a file name here" "Import failed: ..."
ctl schema --pid "$PID"
expect_eq "failures register nothing" 6 "$(json_eval "$OUT" 'len(v["schema"])')"

# Exports of the current view, a filter of cities.
ctl filter --pid "$PID" "country IN ('Japan', 'China') OR city = 'São Paulo'"
expect_ok "the view to export" $'{\n  "height": 5,\n  "width": 6\n}'

ctl export csv --pid "$PID" out.csv
expect_ok "export csv: the absolute path" "$(printf '{\n  "path": "%s"\n}' "$WORK/client/out.csv")"
expect_eq "Python's csv reads the view" \
  "[['city', 'country', 'population', 'area_km2', 'founded', 'capital'], ['Tokyo', 'Japan', '13960000', '2194.07', '1457', 'true'], ['Shanghai', 'China', '24870895', '6340.5', '751', 'false'], ['São Paulo', 'Brazil', '12325232', '1521.11', '1554', 'false'], ['Beijing', 'China', '21893095', '16410.54', '1045', 'true'], ['Osaka', 'Japan', '2753862', '225.21', '1583', 'false']]" \
  "$($PY -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=""))))' "$WORK/client/out.csv")"
wait_screen "Data frame exported to '$WORK/client/out.csv'" || fail "the export's status: $(screen_text)"

ctl export csv --pid "$PID" semi.csv --separator ';' --quote-char "'" --no-header
expect_eq "export csv with options: status" 0 "$STATUS"
expect_eq "the options reach the writer" "['São Paulo', 'Brazil', '12325232', '1521.11', '1554', 'false']" \
  "$($PY -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=""), delimiter=";", quotechar="'"'"'"))[2])' "$WORK/client/semi.csv")"
ctl export tsv --pid "$PID" out.tsv
expect_eq "Python reads the TSV" "['Osaka', 'Japan', '2753862', '225.21', '1583', 'false']" \
  "$($PY -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=""), delimiter="\t"))[-1])' "$WORK/client/out.tsv")"
ctl export json --pid "$PID" out.json
expect_eq "Python reads the JSON" '[5, "Tokyo", 13960000, 2194.07]' \
  "$($PY -c 'import json, sys; r = json.load(open(sys.argv[1])); print(json.dumps([len(r), r[0]["city"], r[0]["population"], r[0]["area_km2"]]))' "$WORK/client/out.json")"
ctl export jsonl --pid "$PID" out.jsonl
expect_eq "Python reads the JSON lines" '["Tokyo", "Shanghai", "S\u00e3o Paulo", "Beijing", "Osaka"]' \
  "$($PY -c 'import json, sys; print(json.dumps([json.loads(l)["city"] for l in open(sys.argv[1])]))' "$WORK/client/out.jsonl")"
ctl export avro --pid "$PID" out.avro
expect_eq "Python's avro reads the Avro" '[5, "Osaka", 2753862]' \
  "$($PY -c '
import json, sys
from avro.datafile import DataFileReader
from avro.io import DatumReader
rows = list(DataFileReader(open(sys.argv[1], "rb"), DatumReader()))
print(json.dumps([len(rows), rows[-1]["city"], rows[-1]["population"]]))' "$WORK/client/out.avro")"
ctl export markdown --pid "$PID" out.md
expect_eq "the Markdown table" "| Osaka | Japan | 2753862 | 225.21 | 1583 | false |" "$(tail -1 "$WORK/client/out.md")"
ctl export parquet --pid "$PID" out.parquet
expect_eq "a Parquet file" "PAR1 PAR1" "$(head -c 4 "$WORK/client/out.parquet") $(tail -c 4 "$WORK/client/out.parquet")"
ctl export arrow --pid "$PID" out.arrow
expect_eq "an Arrow IPC file" "ARROW1" "$(head -c 6 "$WORK/client/out.arrow")"

ctl export csv --pid "$PID" missing/out.csv
expect_error "export into a missing folder" "Export to '$WORK/client/missing/out.csv' failed: ..."
ctl export csv --pid "$PID" bad.csv --separator ';' --quote-char ';'
expect_error "options the writer refuses" "Export to '$WORK/client/bad.csv' failed: ..."
[ -e "$WORK/client/bad.csv" ] && fail "a refused export writes no file"

ctl rm-tab --pid "$PID" --tab-idx 0
ctl export json --pid "$PID" none.json
expect_error "export without a tab" "Export to '$WORK/client/none.json' failed: no tab is open"

keys q
expect_eq "the viewer quits" 0 "$(wait_exit)"
finish
