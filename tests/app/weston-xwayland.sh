#!/bin/sh
# The program in a Wayland session with XWayland (Weston, headless) where the user has chosen no
# Qt platform: it runs as an X11 client, so its main window is on XWayland's X server, and Weston's
# X11 window manager puts the window where the program asks, at the work area's corner less the
# window's size. Weston tells X11 clients nothing of its frames (no _NET_FRAME_EXTENTS), so its
# border and title bar stand beyond the corner there; window managers that tell (openbox, see
# xvfb-main-window.sh) have the frame meet it.
#
# Usage: weston-xwayland.sh PATH-TO-VELMORA
set -u

velmora=$1

for tool in weston Xwayland xdotool xprop xwininfo qtpaths6; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing (Debian: apt-get install weston xwayland xdotool x11-utils qt6-base-dev-tools)"
    exit 77
  fi
done
# Without Qt's Wayland plugin Qt would fall back to X11 whatever the program chose.
if [ ! -e "$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms/libqwayland-generic.so" ]; then
  echo "SKIP: Qt's Wayland platform plugin is missing (Debian: apt-get install qt6-wayland)"
  exit 77
fi

work=$(mktemp -d)
weston_pid='' app_pid=''
cleanup() {
  touch "$work/release"
  for pid in $app_pid $weston_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  for log in weston velmora; do [ -s "$work/$log.log" ] && sed "s/^/  $log: /" "$work/$log.log" | tail -n 20; done
  exit 1
}

. "$(dirname "$0")/../../scripts/lib/x-session.sh"

# Weston with its defaults only, whatever the user running the tests has set up.
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=velmora-test-$$
weston --backend=headless-backend.so --xwayland --socket="$socket" --width=1024 --height=768 --idle-time=0 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
within 100 grep -q 'xserver listening on display :' "$work/weston.log" || fail "Weston started no XWayland"
x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)

# A scratch SDK whose aapt waits until the test ends, so that the window stays as placed.
mkdir -p "$work/sdk/velmora" "$work/sdk/platform-tools"
cp "$velmora" "$work/sdk/velmora/velmora"
cat >"$work/sdk/platform-tools/aapt" <<AAPT
#!/bin/sh
i=0
while [ ! -e "$work/release" ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done
AAPT
chmod +x "$work/sdk/platform-tools/aapt"
: >"$work/app.apk"

env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" DISPLAY="$x_display" \
  "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!

export DISPLAY="$x_display"
within 150 xdotool search --onlyvisible --name '^Velmora 1.0$' || fail "the main window is not on XWayland's X server"
win=$(xdotool search --onlyvisible --name '^Velmora 1.0$' | head -n 1)
echo "ok: with no platform chosen, the program is an X11 client of XWayland"

screen=$(xwininfo -root)
screen_w=$(echo "$screen" | sed -n 's/^ *Width: *//p')
screen_h=$(echo "$screen" | sed -n 's/^ *Height: *//p')
asked=$(xprop -id "$win" WM_NORMAL_HINTS | sed -n 's/.*user specified location: *//p' | tr -d ' ')
client() { xwininfo -id "$win" | sed -n -e 's/.*Absolute upper-left [XY]: *//p' -e 's/^ *\(Width\|Height\): *//p' | tr '\n' ' '; }
set -- $(client)
w=$3 h=$4
[ "$asked" = "$((screen_w - w)),$((screen_h - h))" ] ||
  fail "the program asked for $asked, not the corner less its size, $((screen_w - w)),$((screen_h - h))"
# The client stands inside a frame whose outer top-left is where the program asked: beyond it by
# the frame's left border and title bar, a few dozen pixels at most. Weston maps the window first
# and moves it then.
ask_x=${asked%,*} ask_y=${asked#*,}
in_frame_at_asked() {
  set -- $(client)
  [ "$1" -ge "$ask_x" ] && [ "$1" -lt $((ask_x + 64)) ] && [ "$2" -ge "$ask_y" ] && [ "$2" -lt $((ask_y + 64)) ]
}
within 50 in_frame_at_asked || fail "the window's client is at $(client | cut -d' ' -f1,2), not in a frame at $asked"
set -- $(client)
echo "ok: Weston placed the frame at the corner less the window's size ($asked; client at $1,$2, ${w}x$h on ${screen_w}x$screen_h)"

# The user's choice stands: asked for Wayland, the program is a Wayland client of Weston.
kill "$app_pid"
wait "$app_pid" 2>/dev/null
env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$socket" \
  DISPLAY="$x_display" "$work/sdk/velmora/velmora" "$work/app.apk" >"$work/velmora.log" 2>&1 &
app_pid=$!
within 150 grep -q 'set_title("Velmora 1.0")' "$work/velmora.log" || fail "asked for Wayland, the program made no Wayland window"
xdotool search --name '^Velmora 1.0$' >/dev/null && fail "asked for Wayland, the program is on XWayland's X server"
echo "ok: with QT_QPA_PLATFORM=wayland, the program is a Wayland client"
