#!/usr/bin/env bash
# bench/columnar/json_lines.sh [ROWS...] : JSON Lines loads through our reader against DuckDB's read_json alone, at
# the given row counts (default 1000000 and 8000000, the rows of run.sh), and single records of 10 and 100 MB
# (one long text, one long list), in a temporary folder; builds the release tree. Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$("$root/scripts/build" release)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
tool="$build/bin/velmor_fixture_tool"
files=()
for rows in "${@:-1000000 8000000}"; do
  for n in $rows; do
    "$tool" sql "COPY (SELECT range AS id, 'name ' || (range % 100000) AS name, (range * 0.37)::DOUBLE AS score,
      DATE '2020-01-01' + (range % 3000)::INTEGER AS day, range % 7 = 0 AS flag,
      CASE WHEN range % 5 = 0 THEN NULL ELSE range % 1000 END AS maybe, md5(range::VARCHAR) AS hash
      FROM range($n)) TO '$dir/rows_$n.jsonl' (FORMAT json)"
    files+=("$dir/rows_$n.jsonl")
  done
done
for mb in 10 100; do
  /usr/bin/python3 -c "import sys, json; sys.stdout.write(json.dumps({'id': 1, 'text': 'x' * ($mb << 20)}) + '\n')" \
    >"$dir/text_${mb}mb.jsonl"
  /usr/bin/python3 -c "import sys; n = ($mb << 20) // 8; sys.stdout.write('{\"id\": 1, \"values\": [' + ','.join(str(1000000 + i) for i in range(n)) + ']}\n')" \
    >"$dir/list_${mb}mb.jsonl"
  files+=("$dir/text_${mb}mb.jsonl" "$dir/list_${mb}mb.jsonl")
done
ls -l "$dir"
"$build/bin/columnar_load_bench" jsonl 3 "${files[@]}"
