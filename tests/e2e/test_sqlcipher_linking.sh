#!/usr/bin/env bash
# The binary carries its own SQLCipher 4 and loads no SQLite library: a system SQLite would silently ignore keys.
# None of its SQLite symbols is in the dynamic table, so no other library binds to them, nor they to another's.
source "$(dirname "$0")/lib.sh"
libs="$(ldd "$ZV")"
expect_eq "no libsqlite3" "" "$(grep -i libsqlite <<<"$libs")"
expect_eq "no libsqlcipher" "" "$(grep -i libsqlcipher <<<"$libs")"
expect_contains "libcrypto for SQLCipher" "libcrypto.so" "$libs"
expect_eq "no dynamic SQLite symbol" "" "$(nm -D "$ZV" | grep -i -E ' (sqlite3|sqlcipher)')"
symbols="$(nm "$ZV")"
expect_contains "SQLite inside, local" " t sqlite3_open_v2" "$symbols"
expect_contains "SQLCipher inside, local" " t sqlcipher_extra_init" "$symbols"
finish
