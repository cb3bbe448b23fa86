#!/bin/sh
# The window after a launch under a real X server and window manager: left alone it closes by
# itself about 3 s after the launch; a click in it once the launch is said keeps it open until the
# user closes it. Stand-in tools in a scratch SDK name a launcher activity and one device, and
# mark the launch.
#
# Usage: xvfb-keep-window.sh PATH-TO-VELMORA
set -u

case ${1:-} in '' | -*) echo "usage: xvfb-keep-window.sh PATH-TO-VELMORA" >&2; exit 2 ;; esac
velmora=$1

. "$(dirname "$0")/xvfb-session.sh"

make_sdk "$velmora"
write_game_aapt "$work/sdk/platform-tools/aapt"
write_tool "$work/sdk/platform-tools/adb" <<ADB
case \$1 in
  devices) printf 'List of devices attached\nemulator-5554\tdevice\n\n' ;;
  install) printf 'Performing Streamed Install\nSuccess\n' ;;
  shell) touch "$work/launched.\$\$"; echo 'Starting: Intent { cmp=com.example.game/.Main }' ;;
esac
ADB
: >"$work/app.apk"

launched() { ls "$work"/launched.* >/dev/null 2>&1; }

# Left alone, the window closes by itself after the launch.
QT_QPA_PLATFORM=xcb "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
window_named 'Velmora 1.0' >/dev/null || fail "the main window did not appear"
within 300 launched || fail "the app was not launched"
within 100 ended || fail "the window did not close by itself after the launch"
wait "$app_pid"
app_pid=''
echo "ok: left alone, the window closes by itself after the launch"
rm -f "$work"/launched.*

# Clicked into once the launch is said, it stays. The clicks go on for 2.5 s after the launch, so
# that one comes after the program has taken the answer, and before its 3 s are up.
QT_QPA_PLATFORM=xcb "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
win=$(window_named 'Velmora 1.0') || fail "the main window did not appear"
within 300 launched || fail "the app was not launched"
i=0
while [ $i -lt 10 ]; do
  xdotool mousemove --window "$win" 40 30 click 1
  sleep 0.25
  i=$((i + 1))
done
sleep 4
ended && fail "the window closed though it was clicked into after the launch"
xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "the window is no longer shown"
echo "ok: a click after the launch keeps the window"
click_close_box "$win"
within 100 ended || fail "the program did not end when its window was closed"
wait "$app_pid"
status=$?
app_pid=''
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: the close box then ends the program"
