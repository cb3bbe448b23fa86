#!/bin/sh
# The device chooser under a real X server and window manager: its frame's centre on the main
# window's frame's centre (within 2 pixels), though the frame exists only once the dialog is shown.
# Stand-in tools in a scratch SDK name a launcher activity and two devices.
#
# Usage: xvfb-chooser.sh PATH-TO-VELMORA
set -u

velmora=$1

. "$(dirname "$0")/xvfb-session.sh"

make_sdk "$velmora"
write_game_aapt "$work/sdk/platform-tools/aapt"
write_tool "$work/sdk/platform-tools/adb" <<'ADB'
[ "$1" = devices ] && printf 'List of devices attached\nemulator-5554\tdevice\nemulator-5556\tdevice\n\n'
ADB
: >"$work/app.apk"

QT_QPA_PLATFORM=xcb "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
main=$(window_named 'Velmora 1.0') || fail "the main window did not appear"
chooser=$(window_named 'Choose Emulator') || fail "the chooser did not appear"
within 50 framed "$chooser" || fail "the window manager put no frame around the chooser"

# The distance between the centres in half pixels, across and down: sums of the frames' edges.
offset() {
  set -- $(outer "$main") $(outer "$chooser")
  echo $(($7 + $9 - $1 - $3)) $(($8 + ${10} - $2 - $4))
}
centred() {
  set -- $(offset)
  [ "${1#-}" -le 4 ] && [ "${2#-}" -le 4 ]
}
within 50 centred || fail "the chooser's centre is off the main window's by $(offset) half pixels:" \
  "main $(outer "$main"), chooser $(outer "$chooser")"
echo "ok: the chooser's centre on the main window's, off by $(offset) half pixels"
