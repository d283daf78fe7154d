#!/usr/bin/env bash
# The external-editor round trip in a real terminal (tmux), with scripts as EDITOR: the keys typed go to the editor,
# the edited table comes back as a new view, failures leave the view as it was, the terminal is given back.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
PROBE="$(dirname "$ZV")/velmor_editor_probe"
report="$WORK/report"

# An editor that shows the file's mode, reads one line from the terminal and appends it to the file.
editor="$WORK/editor.sh"
cat >"$editor" <<'SH'
#!/bin/sh
printf 'EDITING %s %s\n' "$(stat -c %a "$2")" "$1"
read line
printf '%s\n' "$line" >>"$2"
SH
chmod +x "$editor"

start_pane 100 30 "EDITOR='$editor --flag' '$PROBE' '$report'"
wait_screen "EDITING 600 --flag" || fail "the editor runs with its words and a private file: $(screen_text)"
expect_eq "the editor runs on the main screen" 0 "$(tmux_cmd display -p '#{alternate_on}')"
keys 4 1 Enter
expect_eq "the round trip ends" 0 "$(wait_exit)"
out="$(cat "$report")"
expect_contains "the edited table is a new view" "views 1" "$out"
expect_contains "its step" "step Table|Manual edit using \$EDITOR" "$out"
expect_contains "the line typed in the editor came back" $'rows 3\nlast 41' "$out"
expect_contains "the table is typed again" "type Int64" "$out"
expect_contains "no key reached the viewer while the editor ran" "keys 0" "$out"
expect_contains "raw mode is back after the editor" "raw 1" "$out"
expect_terminal_restored "after the round trip"

printf '#!/bin/sh\nexit 3\n' >"$WORK/failing.sh"
chmod +x "$WORK/failing.sh"
start_pane 100 30 "EDITOR='$WORK/failing.sh' '$PROBE' '$report'"
expect_eq "a failing editor ends the round trip" 0 "$(wait_exit)"
out="$(cat "$report")"
expect_contains "a failing editor is reported" "error Editor failed" "$out"
expect_contains "and the view stays as it was" $'views 0\nstep Table|probe\nrows 2' "$out"
expect_terminal_restored "after a failing editor"

# The same road from the real viewer: the palette's Edit hands the view to the editor, the edited table comes back.
printf '#!/bin/sh\nsed -i "s/^Tokyo,/Edo,/" "$1"\n' >"$WORK/rename.sh"
chmod +x "$WORK/rename.sh"
start_pane 120 30 "EDITOR='$WORK/rename.sh' '$ZV' '$ROOT/examples/cities.csv'"
wait_tui || fail "zv takes the screen"
sleep 0.3
keys :
wait_screen "FloatingPointPrecision" || fail "the palette opens: $(screen_text)"
tmux_cmd send-keys -l -- "Edit"
sleep 0.3
keys Enter
wait_screen "Edo" || fail "the edited table is shown: $(screen_text)"
expect_contains "the first city was renamed in the editor" "Edo" "$(screen_text)"
case "$(screen_text)" in *Tokyo*) fail "the old first row is gone from the new view" ;; *) pass "the old first row is gone" ;; esac
keys q

# A cell holding a line break goes to the editor quoted and comes back as one cell.
printf 'a,b\n1,"x\ny"\n2,plain\n' >"$WORK/breaks.csv"
printf '#!/bin/sh\ncp "$1" "%s/edited.csv"\nsed -i "s/^2,/3,/" "$1"\n' "$WORK" >"$WORK/bump.sh"
chmod +x "$WORK/bump.sh"
EDITOR="$WORK/bump.sh" start_viewer 120 30 "$WORK" breaks.csv
wait_screen "Shape  2 x 2" || fail "the table with a line break loads: $(screen_text)"
keys :
wait_screen "FloatingPointPrecision" || fail "the palette opens: $(screen_text)"
tmux_cmd send-keys -l -- "Edit"
sleep 0.3
keys Enter
wait_screen "Manual edit" || fail "the edited table comes back: $(screen_text)"
expect_eq "the editor got the cell quoted" "[['a', 'b'], ['1', 'x\\ny'], ['2', 'plain']]" \
  "$(python3 -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=""))))' "$WORK/edited.csv")"
ctl rows --pid "$PID" --offset 0 --count 5
expect_eq "the cell with its line break is back, the edit applied" '[[1, "x\ny"], [3, "plain"]]' \
  "$(json_eval "$OUT" '[[r["a"], r["b"]] for r in v["rows"]]')"
keys q

finish
