#!/usr/bin/env bash
# The built binary finds its DuckDB library beside it as a file of its own, not a link into the cache it came from
# (which only its owner may enter), so that every user who may read the binary can run it.
source "$(dirname "$0")/lib.sh"
lib="$(dirname "$ZV")/../lib/libduckdb.so"
[ -f "$lib" ] && [ ! -L "$lib" ] || fail "lib/libduckdb.so is a file, not a link: $(ls -l "$lib")"
expect_eq "readable by every user" "r" "$(stat -c %A "$lib" | cut -c8)"
expect_contains "the binary loads that copy" "$(cd "$(dirname "$lib")" && pwd)/libduckdb.so" \
  "$(ldd "$ZV" | grep libduckdb | sed 's|/bin/\.\./lib/|/lib/|')"
as_other() { setpriv --reuid=12345 --regid=12345 --clear-groups "$@"; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: running the binary as another user needs root and setpriv"
elif ! as_other test -x "$ZV"; then
  echo "skipped: another user cannot reach the build folder itself ($ZV)"
else
  expect_contains "another user runs the binary" "velmor" "$(as_other "$ZV" --version 2>&1)"
fi
finish
