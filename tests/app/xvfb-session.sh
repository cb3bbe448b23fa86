# Sourced by the tests that need a real X server and window manager: checks the tools, starts
# Xvfb and openbox, and gives a scratch folder, a bounded wait and window geometry. The caller sets
# app_pid (and may add to extra_pids) for the clean-up, which ends everything on exit, and may set
# margins ("TOP BOTTOM LEFT RIGHT") for screen edges kept free as by panels.
#
# Needs: Xvfb openbox xdotool xprop xwininfo, and whatever the caller names in $more_tools.

for tool in Xvfb openbox xdotool xprop xwininfo ${more_tools:-}; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing (Debian: apt-get install xvfb openbox xdotool x11-utils)"
    exit 77
  fi
done

work=$(mktemp -d)
x_pid='' wm_pid='' app_pid='' extra_pids=''
cleanup() {
  touch "$work/release"
  for pid in $app_pid $extra_pids $wm_pid $x_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  [ -s "$work/velmora.log" ] && sed 's/^/  velmora: /' "$work/velmora.log"
  exit 1
}

. "$(dirname "$0")/../../scripts/lib/x-session.sh"
start_x_server "$work" || fail "no X server"
x_pid=$x_server_pid
start_window_manager "$work" "${margins:-}" || fail "no window manager"
wm_pid=$window_manager_pid

# A scratch SDK around a copy of the program: <work>/sdk/velmora/velmora, the tools beside it in
# <work>/sdk/platform-tools, written by the caller.
make_sdk() {
  mkdir -p "$work/sdk/velmora" "$work/sdk/platform-tools"
  cp "$1" "$work/sdk/velmora/velmora"
}

# Writes an executable shell script to $1 from standard input.
write_tool() {
  { echo '#!/bin/sh'; cat; } >"$1"
  chmod +x "$1"
}

# An aapt stand-in at $1 that lists com.example.game with its launcher activity .Main.
write_game_aapt() {
  write_tool "$1" <<'AAPT'
cat <<'LISTING'
Android manifest:
N: android=http://schemas.android.com/apk/res/android
  E: manifest (line=2)
    A: package="com.example.game" (Raw: "com.example.game")
    E: application (line=3)
      E: activity (line=4)
        A: android:name(0x01010003)=".Main" (Raw: ".Main")
        E: intent-filter (line=5)
          E: action (line=6)
            A: android:name(0x01010003)="android.intent.action.MAIN" (Raw: "android.intent.action.MAIN")
          E: category (line=7)
            A: android:name(0x01010003)="android.intent.category.LAUNCHER" (Raw: "android.intent.category.LAUNCHER")
LISTING
AAPT
}

# Clicks the close box of window $1: in the packaged theme the right-most button of the title bar,
# its centre 12 pixels in from the frame's outer right edge and half the title bar's height down.
click_close_box() {
  f_top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //' | cut -d, -f3 | tr -d ' ')
  set -- $(outer "$1")
  xdotool mousemove $(($3 - 12)) $(($2 + f_top / 2)) click 1
}

# The id of the first visible window whose title is exactly $1, waiting up to 15 s.
window_named() {
  within 150 xdotool search --onlyvisible --name "^$1\$" || return 1
  xdotool search --onlyvisible --name "^$1\$" | head -n 1
}

# Outer geometry of window $1: left, top, right, bottom of the frame the window manager put around
# the client, then the client's width and height.
outer() {
  info=$(xwininfo -id "$1")
  x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(echo "$info" | sed -n 's/^ *Width: *//p')
  h=$(echo "$info" | sed -n 's/^ *Height: *//p')
  IFS=, read -r f_left f_right f_top f_bottom <<EXTENTS
$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //' | tr -d ' ')
EXTENTS
  echo "$((x - f_left)) $((y - f_top)) $((x + w + f_right)) $((y + h + f_bottom)) $w $h"
}

# Whether window $1 has its frame: the window manager has set its extents.
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '= '; }

# Whether the program has ended; an ended child stays a zombie until it is waited for.
ended() {
  state=$(ps -o stat= -p "$app_pid")
  [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}
