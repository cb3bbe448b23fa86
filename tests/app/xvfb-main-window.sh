#!/bin/sh
# The main window under a real X server and window manager: its outer corner on the work area's
# corner, a frame that cannot resize, minimise or maximise it, and a close box that ends the
# program at once, ending the tool it waits for. A scratch SDK around a copy of the program holds an
# aapt that waits until the test lets it go, so the program sits in a read-to-end call while the
# window is examined.
#
# Usage: xvfb-main-window.sh [--margins "TOP BOTTOM LEFT RIGHT"] PATH-TO-VELMORA [SCREENSHOT.png]
set -u

usage='usage: xvfb-main-window.sh [--margins "TOP BOTTOM LEFT RIGHT"] PATH-TO-VELMORA [SCREENSHOT.png]'
# A panel's place along the bottom, so that the work area differs from the screen as with a
# taskbar; --margins puts panels elsewhere (at the left or the top, the work area's origin moves).
margins="0 40 0 0"
if [ "${1:-}" = --margins ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  margins=$2
  shift 2
fi
case ${1:-} in '' | -*) echo "$usage" >&2; exit 2 ;; esac
[ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
velmora=$1
screenshot=${2:-}
. "$(dirname "$0")/xvfb-session.sh"
IFS=, read -r area_x area_y area_w area_h <<AREA
$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4 | tr -d ' ')
AREA

make_sdk "$velmora"
write_tool "$work/sdk/platform-tools/aapt" <<AAPT
i=0
while [ ! -e "$work/release" ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done
AAPT
: >"$work/app.apk"

QT_QPA_PLATFORM=xcb "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
win=$(window_named 'Velmora 1.0') || fail "the main window did not appear"

mapped() { xwininfo -id "$win" | grep -q 'Map State: IsViewable'; }
corner_met() {
  set -- $(outer "$win")
  [ "$3" -eq $((area_x + area_w)) ] && [ "$4" -eq $((area_y + area_h)) ]
}

within 50 corner_met || fail "outer corner $(outer "$win" | cut -d' ' -f3,4) is not the work area's corner $((area_x + area_w)) $((area_y + area_h))"
echo "ok: outer corner on the work area's corner ($(outer "$win" | cut -d' ' -f3,4))"

set -- $(outer "$win")
left=$1 top=$2 right=$3 size="$5 $6"
hints=$(xprop -id "$win" WM_NORMAL_HINTS)
echo "$hints" | grep -q "minimum size: $5 by $6" && echo "$hints" | grep -q "maximum size: $5 by $6" ||
  fail "size hints do not fix the size at $size: $hints"
actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
  case $actions in *"_NET_WM_ACTION_$action"*) fail "the window manager allows $action: $actions" ;; esac
done

xdotool windowsize "$win" 600 300
sleep 0.5
set -- $(outer "$win")
[ "$5 $6" = "$size" ] || fail "a resize request changed the size from $size to $5 $6"

# A double click on the title bar maximises in openbox's packaged configuration.
xdotool mousemove $(((left + right) / 2)) $((top + 4)) click --repeat 2 --delay 80 1
sleep 0.5
set -- $(outer "$win")
[ "$5 $6" = "$size" ] || fail "a double click on the title bar changed the size from $size to $5 $6"

xdotool windowminimize "$win"
sleep 0.5
within 100 mapped || fail "the window stayed minimised"
echo "ok: the frame neither resizes, maximises nor minimises the window"

if [ -n "$screenshot" ] && command -v import >/dev/null 2>&1; then
  import -window root "$screenshot" && echo "screenshot: $screenshot"
fi

click_close_box "$win"
# The window goes while the program still waits for aapt: the click was handled between reads.
within 50 sh -c "! xwininfo -id $win | grep -q 'Map State: IsViewable'" || fail "the close box did not close the window"
# Closing cancels: aapt is ended and the program ends without waiting for it.
within 50 ended || fail "the program did not end at once after its window was closed"
wait "$app_pid"
status=$?
app_pid=''
[ "$status" -eq 0 ] || fail "the program ended with status $status"
pgrep -f "$work/sdk/platform-tools/aapt" >/dev/null && fail "aapt still runs after the window was closed"
echo "ok: the close box ends the program and the tool it waited for"
