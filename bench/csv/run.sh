#!/usr/bin/env bash
# bench/csv/run.sh [FILE] : makes the 1 GB benchmark CSV in a temporary folder (unless FILE is given), builds the
# release tree and runs the load benchmark. Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
file="${1:-}"
if [ -z "$file" ]; then
  dir="$(mktemp -d)"
  trap 'rm -rf "$dir"' EXIT
  file="$dir/bench.csv"
  python3 "$root/bench/csv/make_csv.py" "$file"
fi
build="$("$root/scripts/build" release)"
"$build/bin/csv_load_bench" "$file"
