#!/usr/bin/env bash
# The row inspector in a real terminal (tmux): Enter opens it on the selected row as JSON, it follows the selection,
# f switches to YAML, Shift+Down and K scroll within their limits, c copies the row (the OSC 52 sequence is read from
# the pane's raw output and decoded) with the status text, q closes it.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK/home"
mkdir -p "$HOME"

csv="$WORK/people.csv"
printf 'name,city,note\nalice,Paris,"say ""hi"""\nbob,Berlin,x: y\ncarol,Rome,\n' >"$csv"

# 30 columns: the document is taller than the panel, so it scrolls.
wide="$WORK/wide.csv"
{
  for c in $(seq 1 30); do printf '%sk%02d' "$([ "$c" = 1 ] || echo ,)" "$c"; done
  printf '\n'
  for c in $(seq 1 30); do printf '%sv%02d' "$([ "$c" = 1 ] || echo ,)" "$c"; done
  printf '\n'
} >"$wide"

start_pane 140 24 "'$ZV' '$csv'"
wait_screen "Shape  3 x 3" || fail "the grid opens: $(screen_text)"
raw="$WORK/raw_output"
tmux_cmd pipe-pane -O "cat >'$raw'"
keys Enter
wait_screen "Row 1" 5 || fail "Enter opens the inspector on row 1: $(screen_text)"
expect_contains "the row as JSON, keys in byte order" '"city": "Paris",' "$(screen_text)"
expect_contains "JSON escapes, no comma after the last key" '"note":"say\"hi\""│' "$(screen_text | tr -d ' ')"
expect_contains "the panel's hints" "Copy" "$(screen_text)"
first_panel_line="$(screen_text | grep -o '│{ *│' | head -1)"
[ -n "$first_panel_line" ] && pass "the document starts on the panel's first line" || fail "no '{' line: $(screen_text)"

keys j
wait_screen "Row 2" 5 || fail "the inspector follows the selection: $(screen_text)"
expect_contains "the new row's values" '"name": "bob",' "$(screen_text)"
keys f
wait_screen "name: bob" 5 || fail "f switches to YAML: $(screen_text)"
expect_contains "YAML quotes what would read as a mapping" 'note: "x: y"' "$(screen_text)"

keys c
wait_screen "Row #2 copied to clipboard" 5 || fail "c posts the status text: $(screen_text)"
sleep 0.3
sequence="$(tr -d '\n' <"$raw" | grep -ao $'\e\]52;c;[A-Za-z0-9+/=]*\a' | head -1)"
[ -n "$sequence" ] && pass "an OSC 52 sequence reached the terminal" || fail "no OSC 52 sequence in the output"
copied="$(printf '%s' "$sequence" | sed $'s/^\e\\]52;c;//; s/\a$//' | base64 -d)"
expect_eq "the copy is the row's YAML text" "$(printf 'city: Berlin\nname: bob\nnote: "x: y"')" "$copied"

keys q
sleep 0.3
case "$(screen_text)" in *"Row 2 "*) fail "q closes the inspector: $(screen_text)" ;; *) pass "q closes the inspector" ;; esac
keys Enter
wait_screen '"name": "bob"' 5 || fail "opening again starts in JSON: $(screen_text)"
keys q q q  # the inspector, the tab, then zv from the start screen
expect_eq "zv quits" 0 "$(wait_exit)"

# Scrolling: 30 keys make a document of 32 lines in a panel of 22 text rows.
start_pane 140 24 "'$ZV' '$wide'"
wait_screen "Shape  1 x 30" || fail "the wide table opens: $(screen_text)"
keys Enter
wait_screen '"k01": "v01",' 5 || fail "the first key shows: $(screen_text)"
keys S-Down J
sleep 0.3
expect_eq "two lines scrolled: k01 is gone" "" "$(screen_text | grep -o '"k01"')"
expect_contains "two lines scrolled: k02 is first" '│  "k02": "v02",' "$(screen_text | sed -n 2p)"
for _ in $(seq 1 15); do tmux_cmd send-keys J; done
sleep 0.5
expect_contains "scrolling stops with the last line and two blank lines shown" '│}' "$(screen_text | sed -n 21p)"
expect_contains "the last key above it" '"k30": "v30"' "$(screen_text | sed -n 20p)"
keys K S-Up
sleep 0.3
expect_contains "K and Shift+Up scroll back" '"k30": "v30"' "$(screen_text | sed -n 22p)"
keys f
sleep 0.3
expect_contains "f starts YAML at the top" '│k01: v01' "$(screen_text | sed -n 2p)"
keys q q q
expect_eq "zv quits after scrolling" 0 "$(wait_exit)"

finish
