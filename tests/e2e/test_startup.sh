#!/usr/bin/env bash
source "$(dirname "$0")/lib.sh"

out="$(HOME="$WORK" "$ZV" </dev/null)"; rc=$?
expect_eq "plain start exits 0" 0 "$rc"

finish
