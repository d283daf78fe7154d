#!/usr/bin/env bash
# Start-up loading of Parquet, JSON, JSON Lines, Arrow IPC, Avro and SQLite sources, from files, from standard
# input and from an http URL, through the catalogue dump tool. Fixtures come from writers other than our
# readers: DuckDB (the fixture tool), python3-avro, the sqlite3 and sqlcipher shells.
source "$(dirname "$0")/lib.sh"
BIN="$(dirname "$ZV")"
DUMP="$BIN/velmor_catalogue_dump"
TOOL="$BIN/velmor_fixture_tool"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"

no_temp_files() { expect_eq "$1: no temporary file left" "" "$(ls -A "$TMPDIR")"; }

"$TOOL" sql "COPY (SELECT range AS id, 'n' || range AS name, (range * 1.5)::DOUBLE AS score FROM range(12)) TO '$WORK/scores.parquet' (FORMAT parquet)"
out="$("$DUMP" --rows 2 "$WORK/scores.parquet" </dev/null)"
expect_contains "parquet table" "table scores | origin File $WORK/scores.parquet | 12 x 3" "$out"
expect_contains "parquet types kept" "column id: Int64 nulls 0 min 0 max 11" "$out"
expect_contains "parquet rows" $'  row 0 "n0" 0\n  row 1 "n1" 1.5' "$out"
out="$("$DUMP" --max-rows 5 "$WORK/scores.parquet" </dev/null)"
expect_contains "parquet max rows" "| 5 x 3 |" "$out"
out="$("$DUMP" --format parquet - <"$WORK/scores.parquet")"
expect_contains "parquet from standard input" "table Stdin | origin Stdin | 12 x 3" "$out"

printf '[{"city": "Oslo", "n": "7"}, {"city": "Rome", "n": "8"}]' >"$WORK/cities.json"
out="$("$DUMP" "$WORK/cities.json" </dev/null)"
expect_contains "json table" "table cities | origin File $WORK/cities.json | 2 x 2" "$out"
expect_contains "json text column typed by inference" "column n: Int64" "$out"
err="$("$DUMP" --ignore-errors "$WORK/cities.json" 2>&1 </dev/null)"
expect_eq "json with ignore-errors" "Error: 'ignore_errors' only supported in ndjson" "$err"
printf '42' >"$WORK/number.json"
err="$("$DUMP" "$WORK/number.json" 2>&1 </dev/null)"; rc=$?
expect_eq "json number exits 1" 1 "$rc"
expect_eq "json number text" "Error: can only deserialize json objects" "$err"

printf '{"a": 1}\n{oops\n{"a": 3}\n' >"$WORK/events.jsonl"
err="$("$DUMP" "$WORK/events.jsonl" 2>&1 </dev/null)"
expect_contains "json lines parse error" "Malformed JSON" "$err"
out="$("$DUMP" --ignore-errors "$WORK/events.jsonl" </dev/null)"
expect_contains "json lines with ignore-errors" "table events | origin File $WORK/events.jsonl | 3 x 1" "$out"
out="$(printf '{"x": true}\n' | "$DUMP" --format jsonl -)"
expect_contains "json lines from standard input" "column x: Boolean" "$out"

"$TOOL" arrow "SELECT range AS id, chr(65 + range::INTEGER) AS letter FROM range(6)" "$WORK/letters.arrow" zstd
out="$("$DUMP" --rows 1 "$WORK/letters.arrow" </dev/null)"
expect_contains "arrow table" "table letters | origin File $WORK/letters.arrow | 6 x 2" "$out"
expect_contains "arrow rows" '  row 0 "A"' "$out"
out="$("$DUMP" --format arrow --max-rows 4 - <"$WORK/letters.arrow")"
expect_contains "arrow from standard input" "table Stdin | origin Stdin | 4 x 2" "$out"
"$TOOL" arrow "SELECT 1 AS one" "$WORK/stream.arrow" stream
err="$("$DUMP" "$WORK/stream.arrow" 2>&1 </dev/null)"; rc=$?
expect_eq "arrow stream as a file exits 1" 1 "$rc"

cat >"$WORK/avro.json" <<'EOF'
{"schema": {"type": "record", "name": "r", "fields": [{"name": "k", "type": "string"},
  {"name": "v", "type": ["null", "double"]}]},
 "records": [{"k": "a", "v": 1.25}, {"k": "b", "v": null}, {"k": "c", "v": -2}], "codec": "deflate"}
EOF
/usr/bin/python3 "$ROOT/tests/readers/scripts/make_avro.py" "$WORK/avro.json" "$WORK/pairs.avro"
out="$("$DUMP" "$WORK/pairs.avro" </dev/null)"
expect_contains "avro table" "table pairs | origin File $WORK/pairs.avro | 3 x 2" "$out"
expect_contains "avro nulls" "column v: Float64 nulls 1 min -2 max 1.25" "$out"
out="$("$DUMP" --format avro - <"$WORK/pairs.avro")"
expect_contains "avro from standard input" "table Stdin | origin Stdin | 3 x 2" "$out"

printf "CREATE TABLE fruit(name TEXT, kg REAL); INSERT INTO fruit VALUES ('fig', 1), ('kiwi', 2.5);
CREATE TABLE empty(x);" | sqlite3 "$WORK/shop.db" >/dev/null
printf "PRAGMA key='s''ecret'; CREATE TABLE vault(n); INSERT INTO vault VALUES (1), (2);" | sqlcipher "$WORK/vault.sqlite" >/dev/null
out="$("$DUMP" "$WORK/shop.db" </dev/null)"
expect_contains "sqlite tables in order" $'table fruit | origin File '"$WORK/shop.db"$' | 2 x 2' "$out"
expect_contains "sqlite empty table" "table empty | origin File $WORK/shop.db | 0 x 1" "$out"
expect_contains "sqlite real column" "column kg: Float64 nulls 0 min 1 max 2.5" "$out"
out="$("$DUMP" --format sqlite - <"$WORK/shop.db")"
expect_contains "sqlite from standard input" "table fruit | origin Stdin | 2 x 2" "$out"
no_temp_files "sqlite from standard input"
out="$("$DUMP" --sqlite-key "s'ecret" "$WORK/vault.sqlite" </dev/null)"
expect_contains "sqlcipher with the key" "table vault | origin File $WORK/vault.sqlite | 2 x 1" "$out"
err="$("$DUMP" --sqlite-key wrong "$WORK/vault.sqlite" 2>&1 </dev/null)"; rc=$?
expect_eq "wrong key exits 1" 1 "$rc"
expect_eq "wrong key text" "Error: file is not a database" "$err"
err="$("$DUMP" --format sqlite --sqlite-key "k" - 2>&1 <"$WORK/vault.sqlite")"
expect_eq "wrong key on standard input" "Error: file is not a database" "$err"
no_temp_files "sqlite failure on standard input"
err="$("$DUMP" "$WORK/typo.db" 2>&1 </dev/null)"
expect_eq "missing database" "Error: unable to open database file: No such file or directory (os error 2)" "$err"
expect_eq "missing database not created" "no" "$([ -e "$WORK/typo.db" ] && echo yes || echo no)"

for f in scores.parquet cities.json events.jsonl letters.arrow pairs.avro; do
  err="$("$DUMP" "$WORK/missing-$f" 2>&1 </dev/null)"
  expect_eq "missing $f" "Error: No such file or directory (os error 2)" "$err"
done

# URL sources: a local server, the reader chosen by the URL's extension, the temporary file gone afterwards.
mkdir -p "$WORK/served"
cp "$WORK/scores.parquet" "$WORK/served/"
/usr/bin/python3 "$ROOT/tests/net/scripts/http_fixture.py" "$WORK/served" >"$WORK/port" &
server=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
port="$(head -1 "$WORK/port")"
url="http://127.0.0.1:$port/files/scores.parquet?v=1"
out="$("$DUMP" "$url" </dev/null)"
expect_contains "url read as parquet by its extension" "| origin Url $url | 12 x 3" "$out"
expect_contains "url table named after the temporary file" "table .tmp" "$out"
no_temp_files "url download"
err="$("$DUMP" "http://127.0.0.1:$port/status/404" 2>&1 </dev/null)"; rc=$?
expect_eq "url 404 exits 1" 1 "$rc"
expect_contains "url 404 text" "404" "$err"
no_temp_files "failed url download"
kill "$server"
wait "$server" 2>/dev/null

finish
