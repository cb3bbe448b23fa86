# Bounded waits and private X sessions for the scripts and tests that need a display of their own.
# POSIX sh, sourced; needs Xvfb, and for a window manager openbox and xprop.

# Runs the command until it succeeds, at most $1 tenths of a second.
within() {
  within_tenths=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    within_tenths=$((within_tenths - 1))
    [ "$within_tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Starts a private X server on the first free display number, its files in the folder $1, its
# screen $2 (1024x768 unless given), in a session of its own so that it may outlive the caller.
# Sets and exports DISPLAY and sets x_server_pid; fails, saying why, when it is not ready in 10 s.
start_x_server() {
  setsid Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x24" -nolisten tcp 3>"$1/display" </dev/null \
    >"$1/xvfb.log" 2>&1 &
  x_server_pid=$!
  if ! within 100 test -s "$1/display"; then
    echo "Xvfb did not start: $(cat "$1/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=:$(head -n 1 "$1/display")
  export DISPLAY
}

# Starts openbox on DISPLAY with its packaged configuration only, whatever the user running it has
# set up, its files in the folder $1. $2 keeps screen edges free as panels would ("TOP BOTTOM LEFT
# RIGHT" in pixels; none unless given): openbox takes them out of the work area from its start, so
# no panel window has to be framed first. Sets window_manager_pid; returns once openbox manages the
# screen and its work area shows the margins.
start_window_manager() {
  mkdir -p "$1/openbox-config/openbox"
  # shellcheck disable=SC2086
  set -- "$1" ${2:-0 0 0 0}
  sed -e "/<margins>/,/<\/margins>/{s|<top>[0-9]*</top>|<top>$2</top>|;s|<bottom>[0-9]*</bottom>|<bottom>$3</bottom>|" \
    -e "s|<left>[0-9]*</left>|<left>$4</left>|;s|<right>[0-9]*</right>|<right>$5</right>|}" \
    /etc/xdg/openbox/rc.xml >"$1/openbox-config/openbox/rc.xml"
  XDG_CONFIG_HOME=$1/openbox-config openbox >"$1/openbox.log" 2>&1 &
  window_manager_pid=$!
  if ! within 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    echo "openbox did not start on $DISPLAY: $(cat "$1/openbox.log")" >&2
    if [ -n "${x_server_pid:-}" ] && ! kill -0 "$x_server_pid" 2>/dev/null; then
      echo "the X server has ended: $(cat "$1/xvfb.log" 2>/dev/null)" >&2
    fi
    ls -l /tmp/.X11-unix >&2
    return 1
  fi
  screen=$(xwininfo -root | sed -n 's/^ *-geometry \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  expected="$4, $2, $((${screen% *} - $4 - $5)), $((${screen#* } - $2 - $3))"
  if ! within 100 sh -c "xprop -root _NET_WORKAREA | grep -q '= $expected'"; then
    echo "openbox's work area is not $expected: $(xprop -root _NET_WORKAREA)" >&2
    return 1
  fi
}
