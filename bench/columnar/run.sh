#!/usr/bin/env bash
# bench/columnar/run.sh [ROWS] [AVRO_ROWS] : writes a large Parquet file and the same rows as JSON Lines, plus a
# smaller Avro file (python3-avro is slow to write) with its rows as Parquet, in a temporary folder; builds the
# release tree and runs the columnar load benchmark, then the start-up benchmark on the Parquet file (load and first
# grid against read_parquet). Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rows="${1:-3000000}"
avro_rows="${2:-300000}"
build="$("$root/scripts/build" release)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
rows_of() { echo "SELECT range AS id, 'name ' || (range % 100000) AS name, (range * 0.37)::DOUBLE AS score,
  DATE '2020-01-01' + (range % 3000)::INTEGER AS day, range % 7 = 0 AS flag,
  CASE WHEN range % 5 = 0 THEN NULL ELSE range % 1000 END AS maybe, md5(range::VARCHAR) AS hash
  FROM range($1)"; }
tool="$build/bin/velmor_fixture_tool"
"$tool" sql "COPY ($(rows_of "$rows")) TO '$dir/bench.parquet' (FORMAT parquet)"
"$tool" sql "COPY ($(rows_of "$rows")) TO '$dir/bench.jsonl' (FORMAT json)"
"$tool" sql "COPY ($(rows_of "$avro_rows")) TO '$dir/avro_rows.parquet' (FORMAT parquet)"
"$tool" sql "COPY ($(rows_of "$avro_rows")) TO '$dir/avro_rows.jsonl' (FORMAT json)"
/usr/bin/python3 "$root/bench/columnar/make_avro.py" "$dir/avro_rows.jsonl" "$dir/bench.avro"
ls -l "$dir"
"$build/bin/columnar_load_bench" 3 "$dir/bench.parquet" "$dir/bench.jsonl" "$dir/bench.avro" "$dir/avro_rows.parquet"
uptime
"$build/bin/startup_bench" "$dir/bench.parquet" "${VELMOR_BENCH_RUNS:-5}"
