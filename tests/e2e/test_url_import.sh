#!/usr/bin/env bash
# A URL import from the import wizard in a real terminal (tmux): the download runs in the background with its
# progress box over the grid, the table opens in a tab when it is read, a failed download opens the error popup,
# and no temporary file is left either way. The server is the local test server.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home" TMPDIR="$WORK/tmp"
mkdir -p "$HOME" "$TMPDIR" "$WORK/served"
BIN="$(dirname "$ZV")"
"$BIN/velmor_fixture_tool" sql "COPY (SELECT range AS id, 'row ' || range AS label FROM range(30000)) TO '$WORK/served/rows.parquet' (FORMAT parquet)"

/usr/bin/python3 "$ROOT/tests/net/scripts/http_fixture.py" "$WORK/served" >"$WORK/port" &
server=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
port="$(head -1 "$WORK/port")"

# ':' "Import", Parquet (the third format), Url (the third source), the URL.
import_url() {
  keys :
  type_text "Import"
  keys Enter
  wait_screen "╭ Format " || fail "the palette's Import opens the format picker: $(screen_text)"
  keys Down Down Enter
  wait_screen "╭ Import Source " || fail "Parquet opens the wizard: $(screen_text)"
  keys Down Down Enter
  wait_screen "╭ URL " || fail "Url opens the URL input: $(screen_text)"
  type_text "$1"
  keys Enter
}

start_pane 100 30 "'$ZV'"
wait_tui || fail "zv takes the screen"
sleep 0.3

# Half the body, then a pause of three seconds: the progress box shows the URL and a part of the size.
slow="http://127.0.0.1:$port/slow/rows.parquet?ms=3000"
import_url "$slow"
wait_screen "50%" 10 || fail "the progress box shows half of the body: $(screen_text)"
expect_contains "the box is titled by the URL" "╭ http://127.0.0.1:$port/slow/" "$(screen_text)"
wait_screen "Shape  30000 x 2" 20 || fail "the table opens when the download is read: $(screen_text)"
expect_contains "named after the temporary file" "Table  .tmp" "$(screen_text | tail -1)"
expect_eq "the progress box is gone" "" "$(screen_text | grep -o "127.0.0.1:$port/slow/")"
expect_eq "no temporary file after the download" "" "$(ls -A "$TMPDIR")"

# A missing file: the error popup with the client's text, no new tab, no temporary file.
import_url "http://127.0.0.1:$port/files/missing.parquet"
wait_screen "404" 10 || fail "the error popup shows the status: $(screen_text)"
expect_contains "still the first table" "Table  .tmp" "$(screen_text | tail -1)"
expect_eq "no temporary file after the failure" "" "$(ls -A "$TMPDIR")"

kill "$server"
wait "$server" 2>/dev/null
finish
