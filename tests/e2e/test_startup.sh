#!/usr/bin/env bash
# Start-up: zv needs a terminal to draw in; with one, every loaded table opens in a tab.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK"

# Without a controlling terminal the set-up of the screen is fatal, after the tables were loaded.
setsid -w "$ZV" "$ROOT/examples/cities.csv" </dev/null >"$WORK/out" 2>"$WORK/err"; rc=$?
expect_eq "no terminal exits 1" 1 "$rc"
expect_contains "no terminal is reported" "Error: cannot open the terminal device" "$(cat "$WORK/err")"
expect_eq "no terminal: no byte on standard output, which zv never drew on" 0 "$(wc -c <"$WORK/out")"

# Standard input that is not a terminal is read when no source gave a table: /dev/null holds no CSV.
err="$(setsid -w "$ZV" 2>&1 >/dev/null </dev/null)"; rc=$?
expect_eq "empty standard input is fatal" 1 "$rc"
expect_eq "empty standard input message" "Error: no data: empty CSV" "$err"

# In a terminal: the table's tab opens (the switcher lists it); q closes it, q on the start screen quits.
start_pane 100 30 "HOME='$HOME' '$ZV' '$ROOT/examples/cities.csv'"
wait_tui || fail "zv takes the screen"
keys t
wait_screen "1. cities" || fail "the loaded table has a tab: $(screen_text)"
keys Escape q
wait_screen "Press : and choose Import" || fail "closing the only tab shows the start screen: $(screen_text)"
keys q
expect_eq "q on the start screen quits with status 0" 0 "$(wait_exit)"
expect_terminal_restored "after quitting"

# Piped data opens as a tab when zv runs in a terminal.
start_pane 100 30 "printf 'a,b\n1,2\n' | HOME='$HOME' '$ZV'"
wait_tui || fail "zv takes the screen with piped data"
keys t
wait_screen "1. Stdin" || fail "piped data has a tab: $(screen_text)"
keys Q
expect_eq "Q quits at once" 0 "$(wait_exit)"

finish
