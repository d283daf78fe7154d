#!/usr/bin/env bash
# The viewer in a real terminal (tmux): start screen, quitting, resizing, tabs and the tab switcher, and the
# terminal given back in every way zv can end.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"
DATA="$ROOT/tests/data"

# Start screen without a source; Q quits from it.
start_pane 100 30 "'$ZV'"
wait_screen "Press : and choose Import to import and open a file" || fail "start screen: $(screen_text)"
pid="$(shown_pid)"
expect_contains "start screen shows zv's own process id" "zv ctl import <FORMAT> --pid $pid <PATH>" "$(screen_text)"
expect_eq "the pid is zv's" "zv" "$(ps -o comm= -p "$pid" 2>/dev/null)"
keys Q
expect_eq "Q quits" 0 "$(wait_exit)"
expect_terminal_restored "after Q"

# A resize redraws at the new size.
start_pane 100 30 "'$ZV'"
wait_screen "Press :" || fail "start screen before the resize"
tmux_cmd resize-window -x 60 -y 20
sleep 0.5
first="$(screen_text | head -1)"
expect_eq "the box follows the new width" "╮" "${first: -1}"
expect_eq "the new width" 60 "${#first}"
expect_eq "the new height" 20 "$(screen_text | wc -l)"
keys q
expect_eq "q quits after a resize" 0 "$(wait_exit)"

# Tabs: two tables, the switcher moves between them, Esc goes back, Backspace closes the highlighted one.
start_pane 100 30 "'$ZV' '$ROOT/examples/cities.csv' '$DATA/sales.2024.csv'"
wait_tui || fail "zv takes the screen with two tables"
keys t
wait_screen "2. sales.2024" || fail "switcher lists both tables: $(screen_text)"
expect_contains "switcher lists the first table" "1. cities" "$(screen_text)"
keys Up Enter t
wait_screen "1. cities" || fail "switcher opens again"
keys BSpace
sleep 0.5
expect_eq "Backspace closed the highlighted tab" "" "$(screen_text | grep -o '1. cities')"
expect_contains "the other tab moves up" "1. sales.2024" "$(screen_text)"
keys Escape q
wait_screen "Press :" || fail "closing the last tab leaves the start screen: $(screen_text)"
keys q
expect_eq "q quits once no tab is left" 0 "$(wait_exit)"

# Moving between tabs with Shift+Right/Left and Shift+L/H; q closes the current tab and the next one shows.
start_pane 100 30 "'$ZV' '$ROOT/examples/cities.csv' '$DATA/sales.2024.csv'"
wait_screen "Table  cities" || fail "the first table is shown first: $(screen_text)"
keys S-Right
wait_screen "Table  sales.2024" 5 || fail "Shift+Right shows the second tab: $(screen_text)"
keys H
wait_screen "Table  cities" 5 || fail "Shift+H goes back"
keys L End
wait_screen "Table  sales.2024" 5 || fail "Shift+L shows the second tab again"
keys q
wait_screen "Table  cities" 5 || fail "q closes the second tab and the first one shows: $(screen_text)"
tmux_cmd resize-window -x 70 -y 15
sleep 0.5
expect_eq "the grid follows a resize" 70 "$(screen_text | tail -1 | wc -m | awk '{print $1 - 1}')"
expect_contains "the grid is still there after the resize" "Table  cities" "$(screen_text)"
keys q
wait_screen "Press :" 5 || fail "the last tab closed"
keys q
expect_eq "q quits after the tabs are gone" 0 "$(wait_exit)"

# Key releases and unbound keys do nothing; the viewer stays until q.
start_pane 100 30 "'$ZV'"
wait_screen "Press :" || fail "start screen"
keys x F5 Tab
sleep 0.3
expect_contains "unbound keys leave the start screen" "Press :" "$(screen_text)"
keys q
expect_eq "q still quits" 0 "$(wait_exit)"

# A fatal error before the screen is set up leaves the terminal as it was.
start_pane 100 30 "'$ZV' '$DATA/no-such-file.csv'"
expect_eq "a missing file is fatal" 1 "$(wait_exit)"
expect_contains "the fatal error is shown" "Error: No such file or directory" "$(screen_text)"
expect_terminal_restored "after a fatal error"

# A crash (SIGSEGV) while the viewer draws: the crash hook gives the terminal back first.
start_pane 100 30 "'$ZV'"
wait_screen "Press :" || fail "start screen before the crash"
pid="$(shown_pid)"
kill -SEGV "$pid"
status="$(wait_exit)"
[ -n "$status" ] && [ "$status" != 0 ] && pass "a crash ends zv with a failure status ($status)" || fail "crash status [$status]"
expect_terminal_restored "after a crash"

# Ended from outside (SIGTERM): the terminal is given back before the default action ends the process.
start_pane 100 30 "'$ZV'"
wait_screen "Press :" || fail "start screen before SIGTERM"
kill -TERM "$(shown_pid)"
expect_eq "SIGTERM ends zv as by the signal" 143 "$(wait_exit)"
expect_terminal_restored "after SIGTERM"

# The terminal hangs up while zv ignores SIGHUP: zv ends by itself instead of spinning on the dead device, on the
# fatal path (status 1 and the "Error: " line on standard error), not as if the user had quit.
stop_panes
tmux_cmd new-session -d -x 100 -y 30 "trap '' HUP; '$ZV' 2>'$WORK/hup_err'; echo \$? >'$WORK/hup_status'"
wait_screen "Press :" || fail "start screen before the hang-up"
pid="$(shown_pid)"
stop_panes
gone=0
for _ in $(seq 1 50); do
  if ! kill -0 "$pid" 2>/dev/null; then gone=1; break; fi
  sleep 0.1
done
expect_eq "a hung-up terminal ends zv" 1 "$gone"
[ "$gone" = 1 ] || kill -9 "$pid" 2>/dev/null
wait_until 5 test -s "$WORK/hup_status"
expect_eq "a hung-up terminal ends zv with status 1" 1 "$(cat "$WORK/hup_status" 2>/dev/null)"
expect_contains "and says why" "Error: " "$(cat "$WORK/hup_err")"

finish
