#!/usr/bin/env bash
# The channel's name taken by another local user before the viewer starts (the name is predictable and /dev/shm is
# world-writable): the client says whose the name is, the viewer tells its user in the status line, and both join
# once the name is free again. Two users are made for it, so it runs as root only.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ctl_lib.sh"
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: making a second and a third user needs root, useradd and setpriv"
  exit 0
fi
VICTIM="vzvv$$"
SQUATTER="vzvs$$"
useradd -M -N -s /usr/sbin/nologin "$VICTIM" || fail "useradd $VICTIM"
useradd -M -N -s /usr/sbin/nologin "$SQUATTER" || fail "useradd $SQUATTER"
V="$(id -u "$VICTIM")"
G="$(id -g "$VICTIM")"
S="$(id -u "$SQUATTER")"
cleanup() {
  tmux_cmd kill-server 2>/dev/null
  rm -f /dev/shm/velmor_"$V"_*
  userdel "$VICTIM" 2>/dev/null
  userdel "$SQUATTER" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The viewer and its clients run as the victim, whose channel is nobody else's: the machine's other viewers go on.
chmod 755 "$WORK"
mkdir -p "$WORK/victim" "$WORK/lib"
chown "$V:$G" "$WORK/victim"
# The engine's library may lie in a folder of root's own; the victim gets a link to it (a copy on another disk).
engine="$(readlink -f "$(dirname "$ZV")/../lib/libduckdb.so")"
ln "$engine" "$WORK/lib/libduckdb.so" 2>/dev/null || cp "$engine" "$WORK/lib/libduckdb.so"
chmod 755 "$WORK/lib"
VICTIM_ENV="HOME='$WORK/victim' LD_LIBRARY_PATH='$WORK/lib'"
as_victim() { setpriv --reuid="$V" --regid="$G" --clear-groups env HOME="$WORK/victim" LD_LIBRARY_PATH="$WORK/lib" "$@"; }
victim_ctl() {
  as_victim "$ZV" ctl "$@" >"$WORK/ctl_out" 2>"$WORK/ctl_err"
  STATUS=$?
  OUT="$(cat "$WORK/ctl_out")"
  ERR="$(cat "$WORK/ctl_err")"
}
# The service's resource name: the prefix, the user, the FNV-1a hash of "velmor/broadcast/v2".
name="/dev/shm/velmor_${V}_$(/usr/bin/python3 -c '
h = 0xcbf29ce484222325
for b in b"velmor/broadcast/v2":
    h = ((h ^ b) * 0x100000001b3) % 2**64
print(f"{h:016x}")')"
setpriv --reuid="$S" --regid="$(id -g "$SQUATTER")" --clear-groups touch "$name" || fail "the squatter takes the name"

start_pane 100 20 "cd '$WORK' && setpriv --reuid=$V --regid=$G --clear-groups env $VICTIM_ENV '$ZV' '$CITIES'"
wait_tui || fail "zv takes the screen"
wait_screen "remote control is unavailable" 10 || fail "the viewer says why remote control is off: $(screen_text)"
PID="$(pgrep -u "$V" -x zv | head -1)"
[ -n "$PID" ] || fail "the viewer's process id"

victim_ctl ps
expect_error "ps while the name is taken" "remote control is unavailable: $name belongs to uid $S"
victim_ctl tabs --pid "$PID"
expect_error "tabs while the name is taken" "remote control is unavailable: $name belongs to uid $S"

rm -f "$name"
listed() {
  victim_ctl ps
  [ "$STATUS" = 0 ] && [ "$(json_eval "$OUT" "$PID in v")" = true ]
}
wait_until 20 listed || fail "the viewer joins once the name is free: $STATUS $OUT $ERR"
victim_ctl tabs --pid "$PID"
expect_eq "the viewer answers again" '[1, 0]' "$(json_eval "$OUT" '[len(v["tabs"]), v["selected"]]')"
expect_eq "the channel is the victim's own" "$V" "$(stat -c %u "$name")"

keys Q
expect_eq "Q quits the viewer" 0 "$(wait_exit)"
finish
