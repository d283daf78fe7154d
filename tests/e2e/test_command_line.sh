#!/usr/bin/env bash
# The command line as a user meets it: help and version, refused values, the ctl groups.
source "$(dirname "$0")/lib.sh"
export HOME="$WORK"

run() { "$ZV" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null; echo $?; }

for args in "--help" "-h" "help"; do
  rc=$(run $args)
  expect_eq "zv $args exits 0" 0 "$rc"
  expect_contains "zv $args prints the about text" \
    "A lightweight TUI application to view and query tabular data files, such as CSV, TSV, and parquet." \
    "$(cat "$WORK/out")"
  expect_contains "zv $args prints the usage" "Usage: zv" "$(cat "$WORK/out")"
  expect_eq "zv $args writes nothing on stderr" "" "$(cat "$WORK/err")"
done

for args in "-V" "--version"; do
  rc=$(run $args)
  expect_eq "zv $args exits 0" 0 "$rc"
  expect_eq "zv $args prints the version" "velmor 0.16.0" "$(cat "$WORK/out")"
done

rc=$(run ctl sql --help)
expect_eq "help of a control command exits 0" 0 "$rc"
expect_contains "help of a control command" "Usage: zv ctl sql" "$(cat "$WORK/out")"

# refused values: the parser's message on stderr, status 2, nothing on stdout
check_refused() {
  local what="$1" needle="$2"
  shift 2
  rc=$(run "$@")
  expect_eq "$what exits 2" 2 "$rc"
  expect_contains "$what names the reason" "$needle" "$(cat "$WORK/err")"
  expect_eq "$what prints nothing on stdout" "" "$(cat "$WORK/out")"
}
check_refused "two-character separator" "too many characters in string" --separator ';;'
check_refused "empty quote char" "cannot parse char from empty string" --quote-char=
check_refused "negative max rows" "invalid digit found in string" --max-rows=-5
check_refused "huge max rows" "number too large to fit in target type" --max-rows 99999999999999999999
check_refused "unknown inferred type" "Unknown type: int,float" --infer-types int,float
check_refused "format in capitals" "CSV" --format CSV
check_refused "format given twice" "--format" -f csv --format csv
check_refused "flag given a value" "--no-header" --no-header=true
check_refused "unknown option" "--nope" --nope
check_refused "abbreviated option" "--sep" --sep ';'
check_refused "invalid UTF-8" "invalid UTF-8" $'\xff.csv'
check_refused "ctl index as positional" "--tab-idx" ctl tab-switch --pid 5 2
check_refused "ctl pid out of range" "4294967296" ctl schema --pid 4294967296
check_refused "ps takes no pid" "--pid" ctl ps --pid 1
check_refused "tsv export has no separator" "--separator" ctl export tsv --pid 1 out.tsv --separator ';'

# the groups given nothing show their help on stderr
for group in "" "import" "export"; do
  rc=$(run ctl $group)
  expect_eq "zv ctl $group exits 2" 2 "$rc"
  expect_contains "zv ctl $group shows its help on stderr" "Usage: zv ctl${group:+ $group}" "$(cat "$WORK/err")"
  expect_eq "zv ctl $group prints nothing on stdout" "" "$(cat "$WORK/out")"
done
expect_contains "ctl help lists its commands" "row-select" "$(run ctl >/dev/null; cat "$WORK/err")"

# a parsed control command reaches the client; no instance has process id 1, so its wait ends empty
start=$SECONDS
rc=$(run ctl schema --pid 1)
expect_eq "ctl command without an answer exits 1" 1 "$rc"
expect_eq "ctl error object" '{"error":"No reply received from 1 within 2 seconds"}' "$(cat "$WORK/err")"
expect_eq "ctl error leaves stdout alone" "" "$(cat "$WORK/out")"
expect_eq "ctl reads no configuration" "" "$(ls -A "$WORK" | grep -v -e '^out$' -e '^err$')"
[ $((SECONDS - start)) -ge 2 ] && pass "the client waited for an answer" || fail "the client gave up at once"

# an export path made absolute in a folder whose name is not UTF-8 cannot be sent: refused at once
odd="$WORK/$(printf 'dir\377')"
mkdir "$odd"
start=$SECONDS
rc=$(cd "$odd" && run ctl export csv --pid 1 out.csv)
expect_eq "unsendable request exits 1" 1 "$rc"
expect_contains "unsendable request says why" '{"error":"Cannot send the request: ' "$(cat "$WORK/err")"
expect_contains "unsendable request names the path" '/out.csv\" is not valid UTF-8"}' "$(cat "$WORK/err")"
[ $((SECONDS - start)) -lt 2 ] && pass "an unsendable request is refused without a wait" || fail "it waited"
rmdir "$odd"

finish
