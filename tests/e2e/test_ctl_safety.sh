#!/usr/bin/env bash
# `zv ctl` against a real viewer in tmux, where a script could be misled or the viewer stopped: an export longer
# than the reply wait succeeds, FIFOs and devices are refused on the control and wizard roads while the viewer goes
# on answering, and cells holding terminal controls come out escaped.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
PY=/usr/bin/python3
start_numbers_viewer

# An export that takes longer than a client's 2-second wait ends with its reply; a request sent meanwhile waits
# behind it and is answered too. The view grows until its export takes long enough on this machine.
rows=6000000
for round in 1 2 3; do
  ctl sql --pid "$PID" "SELECT range % 10 AS a, range % 7 AS b FROM range($rows)"
  expect_eq "a large view ($rows rows)" 0 "$STATUS"
  start=$(date +%s.%N)
  bounded_ctl export csv --pid "$PID" "$WORK/big.csv" >"$WORK/export_out" 2>"$WORK/export_err" &
  exporter=$!
  sleep 0.3
  bounded_ctl rows --pid "$PID" --offset 5 --count 1 >"$WORK/during_out" 2>"$WORK/during_err"
  during=$?
  wait "$exporter"
  exported=$?
  took=$($PY -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$start" "$(date +%s.%N)")
  rm -f "$WORK/big.csv"
  ctl rm-tab --pid "$PID" --tab-idx 1
  $PY -c "import sys; sys.exit(0 if float(sys.argv[1]) > 2.2 else 1)" "$took" && break
  rows=$((rows * 2))
done
expect_eq "an export of ${took}s: status" 0 "$exported"
expect_eq "an export of ${took}s: its path" "{\"path\": \"$WORK/big.csv\"}" "$(json_eval "$(cat "$WORK/export_out")" 'v')"
expect_eq "the export lasted beyond the 2-second wait" true \
  "$($PY -c "import sys; print(str(float(sys.argv[1]) > 2.2).lower())" "$took")"
expect_eq "a request sent during the export: status" 0 "$during"
expect_eq "a request sent during the export: its rows" '[5]' "$(json_eval "$(cat "$WORK/during_out")" '[r["a"] for r in v["rows"]]')"

# FIFOs and devices are refused at once, and the viewer goes on answering.
mkfifo "$WORK/pipe"
ctl import csv --pid "$PID" pipe
expect_error "import of a FIFO" "Import failed: pipe is a FIFO, not a regular file"
ctl import csv --pid "$PID" /dev/zero --max-rows 1
expect_error "import of /dev/zero" "Import failed: /dev/zero is a character device, not a regular file"
ctl export csv --pid "$PID" "$WORK/pipe"
expect_error "export to a FIFO without a reader" \
  "Export to '$WORK/pipe' failed: $WORK/pipe is a FIFO, not a regular file"
ctl tabs --pid "$PID"
expect_eq "the viewer goes on answering" '[0, 1]' "$(json_eval "$OUT" '[v["selected"], len(v["tabs"])]')"

# The same through the wizards: the error popup, and a viewer that still answers.
keys :
type_text "Import"
keys Enter
wait_screen "╭ Format " || fail "the import format picker: $(screen_text)"
type_text "logfmt"
keys Enter
wait_screen "╭ Import Source " || fail "the logfmt wizard: $(screen_text)"
keys Enter
wait_screen "╭ File Path " || fail "the path input: $(screen_text)"
type_text "pipe"
keys Enter
wait_screen "FIFO, not a regular file" 10 || fail "the import wizard refuses the FIFO: $(screen_text)"
ctl tabs --pid "$PID"
expect_eq "the viewer answers after the wizard's import" 0 "$STATUS"
keys Escape
keys :
type_text "Export"
keys Enter
wait_screen "╭ Format " || fail "the export format picker: $(screen_text)"
keys Up Enter
wait_screen "╭ File Path " || fail "Avro opens at its path: $(screen_text)"
type_text "pipe"
keys Enter
wait_screen "FIFO, not a regular file" 10 || fail "the export wizard refuses the FIFO: $(screen_text)"
ctl rows --pid "$PID" --offset 1 --count 1
expect_eq "the viewer answers after the wizard's export" '[1]' "$(json_eval "$OUT" '[r["n"] for r in v["rows"]]')"
keys Escape Escape
rm -f "$WORK/pipe"

# Cells with a C1 control (CSI), DEL and bidirectional controls: escaped in the output, equal in value.
$PY -c '
import csv, sys
w = csv.writer(open(sys.argv[1], "w", newline="", encoding="utf-8"))
w.writerow(["name", "cell"])
w.writerows([["csi", "a\u009b31mb"], ["rlo", "x\u202ey\u202c"], ["del", "p\u007fq"], ["iso", "\u2066z\u2069"]])' \
  "$WORK/controls.csv"
ctl import csv --pid "$PID" controls.csv
expect_ok "import of the control cells" $'{\n  "tables": [\n    "controls"\n  ]\n}'
ctl sql --pid "$PID" "SELECT * FROM controls"
ctl rows --pid "$PID" --offset 0 --count 10
expect_eq "rows with controls: status" 0 "$STATUS"
expect_eq "no control reaches the terminal raw, each is a \\u escape, the values are equal" "ok" "$($PY - "$WORK/ctl_out" <<'PY'
import json, sys
raw = open(sys.argv[1], "rb").read()
text = raw.decode("utf-8")
bad = [hex(ord(c)) for c in text if ord(c) == 0x7F or 0x80 <= ord(c) <= 0x9F or 0x202A <= ord(c) <= 0x202E or 0x2066 <= ord(c) <= 0x2069]
escapes = all(e in text for e in ("\\u009b", "\\u202e", "\\u202c", "\\u007f", "\\u2066", "\\u2069"))
cells = {r["name"]: r["cell"] for r in json.loads(text)["rows"]}
equal = cells == {"csi": "a\u009b31mb", "rlo": "x\u202ey\u202c", "del": "p\u007fq", "iso": "\u2066z\u2069"}
print("ok" if not bad and escapes and equal else f"raw {bad}, escapes {escapes}, equal {equal}: {text}")
PY
)"

keys Q
expect_eq "Q quits the viewer" 0 "$(wait_exit)"
finish
