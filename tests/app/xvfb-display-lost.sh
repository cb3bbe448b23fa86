#!/bin/sh
# The X server going away (a logout, a lost remote session) while an error box is open: Qt ends the
# program through exit(1) from inside the box's event loop, and the program must end with that
# status, not die of a signal in the exit handlers.
#
# Usage: xvfb-display-lost.sh PATH-TO-VELMORA
set -u

velmora=$1

. "$(dirname "$0")/xvfb-session.sh"

# No such APK: the program shows its "not found." box at once.
QT_QPA_PLATFORM=xcb "$velmora" "$work/missing.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
window_named 'Error' >/dev/null || fail "the error box did not appear"

kill "$x_pid"
within 100 ended || fail "the program did not end when the X server went away"
wait "$app_pid"
status=$?
app_pid=''
[ "$status" -gt 128 ] && fail "the program was killed by signal $((status - 128))"
[ "$status" -eq 1 ] || fail "the program ended with status $status"
echo "ok: the program ended with status 1"
