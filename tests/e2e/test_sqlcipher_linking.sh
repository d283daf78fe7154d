#!/usr/bin/env bash
# The binary links SQLCipher and never the system's SQLite, which would silently ignore keys.
source "$(dirname "$0")/lib.sh"
libs="$(ldd "$ZV")"
expect_contains "links sqlcipher" "libsqlcipher" "$libs"
expect_eq "no libsqlite3" "" "$(grep libsqlite3 <<<"$libs")"
finish
