#!/usr/bin/env bash
# bench/sqlite/run.sh [ROWS] : writes one table of ROWS rows (default 1,000,000) as a plain database (the sqlite3
# shell), an SQLCipher 4 database (the SQLCipher test tool) and an SQLCipher 3 database (Debian's sqlcipher shell)
# in a temporary folder, builds the release tree and reads each with the SQLite reader. Not part of scripts/test.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rows="${1:-1000000}"
"$root/scripts/setup" --test-tools >/dev/null  # the sqlite3 and sqlcipher shells
build="$("$root/scripts/build" release)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
table="CREATE TABLE t(id INTEGER, name TEXT, score REAL, day TEXT, maybe INTEGER, hash BLOB);
WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i + 1 < $rows)
INSERT INTO t SELECT i, 'name ' || (i % 100000), i * 0.37, date('2020-01-01', '+' || (i % 3000) || ' days'),
  CASE WHEN i % 5 = 0 THEN NULL ELSE i % 1000 END, randomblob(16) FROM r;"
sqlite3 "$dir/plain.db" <<<"$table"
"$build/bin/velmor_sqlcipher_tool" "$dir/four.db" <<<"PRAGMA key='bench-four'; $table"
sqlcipher "$dir/three.db" <<<"PRAGMA key='bench-three'; $table" >/dev/null
ls -l "$dir"
"$build/bin/sqlite_load_bench" 3 "$dir/plain.db" "$dir/four.db" bench-four "$dir/three.db" bench-three
