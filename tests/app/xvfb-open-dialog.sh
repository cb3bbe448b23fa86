#!/usr/bin/env bash
# The program started without an APK, under a real X server and window manager, with Debian's
# aapt and adb and a simulated device on a private adb server: the Open dialog comes up, and the
# path of an APK typed there with Enter installs and launches it; Escape ends the program with no
# box. An empty argument is still an argument: the "not found" box, no dialog.
#
# Usage: xvfb-open-dialog.sh PATH-TO-VELMORA PATH-TO-DEVICESIM
set -u

velmora_bin=$1
devicesim_bin=$2

more_tools="aapt adb"
. "$(dirname "$0")/xvfb-session.sh"
[ -r /usr/share/android-framework-res/framework-res.apk ] || {
  echo "SKIP: android-framework-res is missing (Debian: apt-get install android-framework-res)"
  exit 77
}

scratch=$work/sim
mkdir -p "$scratch"
. "$(dirname "$0")/../../scripts/lib/simulated-sdk.sh"
trap 'sim_cleanup; cleanup' EXIT
sim_setup >"$work/sim.log" 2>&1 || fail "the simulated device did not come up: $(cat "$work/sim.log")"

# A path with spaces, in a folder other than where the dialog opens. ASCII only: xdotool types
# other letters by remapping a key, which races with the program reading the new key map (the
# offscreen test and the Wine test carry such paths).
folder="$scratch/my apks"
mkdir -p "$folder"
mv "$apk" "$folder/demo game.apk"
apk="$folder/demo game.apk"

title='Choose an APK to install'

start() {
  QT_QPA_PLATFORM=xcb "$sdk/velmora/velmora" "$@" >"$work/velmora.log" 2>&1 &
  app_pid=$!
}

# Waits for the program to end by itself and checks that it ended with status 0.
ends_well() {
  within 300 ended || fail "the program did not end ($1)"
  wait "$app_pid"
  status=$?
  app_pid=''
  [ "$status" -eq 0 ] || fail "the program ended with status $status ($1)"
}

# Gives window $1 the keyboard focus and types the rest, as key names, into it.
keys_to() {
  win=$1
  shift
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
  xdotool key --clearmodifiers "$@"
}

# An empty argument: the box, never the dialog.
start ""
box=$(window_named Error) || fail "an empty argument brought no error box"
xdotool search --onlyvisible --name "^$title\$" >/dev/null && fail "an empty argument brought the Open dialog"
keys_to "$box" Return
ends_well "empty argument"
echo "ok: an empty argument is reported as not found, with no dialog"

# No argument, then Escape: the program ends with no box (a box would keep it waiting).
start
dialog=$(window_named "$title") || fail "no argument brought no Open dialog"
window_named 'Velmora 1.0' >/dev/null || fail "the main window is not shown with the dialog"
# Large enough for its columns and side bar, and inside the work area.
IFS=, read -r area_x area_y area_w area_h <<AREA
$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4 | tr -d ' ')
AREA
within 50 framed "$dialog" || fail "the Open dialog was not framed"
set -- $(outer "$dialog")
[ "$5" -ge 800 ] && [ "$6" -ge 520 ] || fail "the Open dialog is $5x$6, smaller than 800x520"
[ "$1" -ge "$area_x" ] && [ "$2" -ge "$area_y" ] && [ "$3" -le $((area_x + area_w)) ] &&
  [ "$4" -le $((area_y + area_h)) ] || fail "the Open dialog ($*) is not inside the work area"
echo "ok: the Open dialog opens at $5x$6"
keys_to "$dialog" Escape
ends_well "dialog cancelled"
grep -q '^install ' "$scratch/device.record" && fail "a cancelled dialog installed something"
echo "ok: no argument opens the dialog; Escape ends the program with no box"

# No argument, then the APK's path typed and Enter: installed and launched on the device.
start
dialog=$(window_named "$title") || fail "no argument brought no Open dialog"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$apk"
# Enter until the dialog has gone: the name field's completion list, when it shows, takes one.
dialog_gone() { ! xdotool search --onlyvisible --name "^$title\$" >/dev/null; }
for _ in 1 2 3 4 5; do
  keys_to "$dialog" Return
  within 10 dialog_gone && break
done
dialog_gone || fail "Enter did not close the dialog"
ends_well "APK chosen"
installed=$(awk '$1 == "install" { print $2 }' "$scratch/device.record")
started=$(awk '$1 == "start" { print $2 }' "$scratch/device.record")
[ "$installed" = dev.velmora.demo ] || fail "the device installed '$installed': $(cat "$scratch/device.record")"
[ "$started" = dev.velmora.demo/.MainActivity ] || fail "the device started '$started': $(cat "$scratch/device.record")"
echo "ok: the path typed in the dialog was installed and launched ($installed, $started)"
