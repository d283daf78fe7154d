#!/usr/bin/env bash
# SQLite databases of today through the real binary: a plain file with a modern schema (the sqlite3 shell), an
# SQLCipher 3 file (Debian's sqlcipher shell) and an SQLCipher 4 file (the test tool over the SQLCipher we build),
# opened from the command line, the import wizard and `zv ctl import`; a key that does not fit gives SQLite's error.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
DATA="$WORK/data"
mkdir -p "$DATA"
KEY3="it's three"
KEY4="it's \"four\""

sqlite3 "$DATA/modern.db" >/dev/null <<'EOF'
CREATE TABLE readings(id INTEGER PRIMARY KEY, doc TEXT NOT NULL, city TEXT AS (doc ->> '$.city') STORED,
  celsius REAL AS (doc ->> '$.c') VIRTUAL) STRICT;
INSERT INTO readings(doc) VALUES ('{"city": "Oslo", "c": -3.5}'), ('{"city": "Lima", "c": 19.25}');
CREATE VIEW ranked AS SELECT city, row_number() OVER (ORDER BY celsius DESC) AS place FROM readings;
EOF
printf "PRAGMA key='it''s three'; CREATE TABLE notes3(id INTEGER, body TEXT); INSERT INTO notes3 VALUES (3, 'gamma');" |
  sqlcipher "$DATA/v3.db" >/dev/null
printf "PRAGMA key='it''s \"four\"'; CREATE TABLE notes4(id INTEGER, body TEXT) STRICT;
INSERT INTO notes4 VALUES (4, 'delta'), (5, 'epsilon');" | "$(dirname "$ZV")/velmor_sqlcipher_tool" "$DATA/v4.db"
expect_eq "the SQLCipher 4 file is encrypted" "no" "$(head -c 15 "$DATA/v4.db" | grep -q 'SQLite format' && echo yes || echo no)"

# Command line: each file opens in a tab.
open_shows() {  # <what> <text on screen> <zv arguments...>
  local what="$1" text="$2" args="" a
  shift 2
  for a in "$@"; do args="$args $(printf '%q' "$a")"; done
  start_pane 100 12 "cd '$DATA' && '$ZV'$args"
  wait_screen "$text" || fail "$what: $(screen_text)"
  expect_contains "$what: the table's shape" "$text" "$(screen_text | tail -1)"
}
open_shows "modern schema" "Shape  2 x 4" modern.db
expect_contains "the generated column is computed" "Lima" "$(screen_text)"
open_shows "SQLCipher 3 with its key" "Shape  1 x 2" --sqlite-key "$KEY3" v3.db
expect_contains "SQLCipher 3 rows" "gamma" "$(screen_text)"
open_shows "SQLCipher 4 with its key" "Shape  2 x 2" --sqlite-key "$KEY4" v4.db
expect_contains "SQLCipher 4 rows" "epsilon" "$(screen_text)"
stop_panes

refused() {  # <what> <zv arguments...>
  local what="$1" err rc
  shift
  err="$(cd "$DATA" && "$ZV" "$@" 2>&1 >/dev/null </dev/null)"; rc=$?
  expect_eq "$what exits 1" 1 "$rc"
  expect_eq "$what message" "Error: file is not a database" "$err"
}
refused "SQLCipher 4 without a key" v4.db
refused "SQLCipher 4 with the SQLCipher 3 key" --sqlite-key "$KEY3" v4.db
refused "SQLCipher 3 with a wrong key" --sqlite-key "it's four" v3.db
refused "a plain file with a key" --sqlite-key "$KEY4" modern.db
printf 'no database here, only text' >"$DATA/text.db"
refused "a text file" text.db

# Import wizard: Sqlite, File, the path, the key typed into the masked password input.
import_sqlite() {  # <file name> <key>
  keys :
  type_text "Import"
  keys Enter
  wait_screen "╭ Format " || fail "the format picker: $(screen_text)"
  type_text "Sqlite"
  keys Enter
  wait_screen "╭ Import Source " || fail "Sqlite opens the wizard: $(screen_text)"
  keys Enter
  wait_screen "╭ File Path " || fail "File opens the path input: $(screen_text)"
  type_text "$1"
  keys Enter
  wait_screen "Password" || fail "then the password: $(screen_text)"
  type_text "$2"
  expect_eq "the key is masked" "" "$(screen_text | grep -F -- "$2")"
  keys Enter
}
start_pane 100 20 "cd '$DATA' && HOME='$HOME' '$ZV'"
wait_tui || fail "zv takes the screen"
sleep 0.3
import_sqlite v4.db "$KEY4"
wait_screen "1 data frame(s) were imported from" || fail "the SQLCipher 4 import: $(screen_text)"
expect_contains "the SQLCipher 4 table opens" "Table  notes4" "$(screen_text | tail -1)"
import_sqlite v3.db "$KEY3"
wait_screen "1 data frame(s) were imported from" || fail "the SQLCipher 3 import: $(screen_text)"
expect_contains "the SQLCipher 3 table opens" "Table  notes3" "$(screen_text | tail -1)"
import_sqlite v4.db "wrong"
wait_screen "file is not a database" || fail "a wrong key in the wizard: $(screen_text)"
stop_panes

# `zv ctl import sqlite` into a running viewer.
start_viewer 100 20 "$DATA" modern.db
wait_screen "Oslo" || fail "the viewer shows the modern table: $(screen_text)"
ctl import sqlite --pid "$PID" v4.db --sqlite-key "$KEY4"
expect_ok "ctl import of SQLCipher 4" $'{\n  "tables": [\n    "notes4"\n  ]\n}'
ctl import sqlite --pid "$PID" v3.db --sqlite-key "$KEY3"
expect_ok "ctl import of SQLCipher 3" $'{\n  "tables": [\n    "notes3"\n  ]\n}'
ctl import sqlite --pid "$PID" modern.db
expect_ok "ctl import of the modern schema" $'{\n  "tables": [\n    "readings_2"\n  ]\n}'
ctl import sqlite --pid "$PID" v4.db
expect_error "ctl import without the key" "Import failed: file is not a database"
ctl import sqlite --pid "$PID" v3.db --sqlite-key "$KEY4"
expect_error "ctl import with a wrong key" "Import failed: file is not a database"
ctl schema --pid "$PID"
expect_eq "the imported tables and their shapes" '[["readings", "notes4", "notes3", "readings_2"], 2, 1, 4]' \
  "$(json_eval "$OUT" '[list(v["schema"]), v["schema"]["notes4"]["height"], v["schema"]["notes3"]["height"], v["schema"]["readings_2"]["width"]]')"
expect_eq "the values as stored and as generated" '[{"Int64": 5}, {"String": "Oslo"}, {"Float64": -3.5}]' \
  "$(json_eval "$OUT" '[v["schema"]["notes4"]["schema"]["id"]["max"], v["schema"]["readings_2"]["schema"]["city"]["max"], v["schema"]["readings_2"]["schema"]["celsius"]["min"]]')"
finish
