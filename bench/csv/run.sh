#!/usr/bin/env bash
# bench/csv/run.sh [ROWS...] : for each row count (default 1M, 4M and 16M) makes the mixed 10-column benchmark CSV
# in a temporary folder and runs the start-up benchmark on it (load with inference against DuckDB's
# read_csv(all_varchar), the first grid, peak memory), then removes it. Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$("$root/scripts/build" release)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for rows in "${@:-1000000 4000000 16000000}"; do
  for n in $rows; do
    python3 "$root/bench/csv/make_csv.py" "$dir/bench.csv" "$n"
    uptime
    "$build/bin/startup_bench" "$dir/bench.csv" "${VELMOR_BENCH_RUNS:-5}"
    rm -f "$dir/bench.csv"
  done
done
