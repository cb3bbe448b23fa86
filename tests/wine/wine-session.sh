#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine, each in a private prefix that is made for the
# test run and removed after it. CMake makes `run` the test programs' cross-compiling emulator,
# and CTest starts and stops each session as a fixture around the tests that use it, so one
# prefix and one persistent Wine server serve every case: a case then costs a fraction of a
# second instead of the seconds that preparing a prefix takes.
#
#   wine-session.sh start SESSION [--desktop] [--dpi N]
#       A new prefix with a persistent server, its state in the folder SESSION. --desktop adds a
#       private X server (Xvfb) and Wine's virtual desktop, which gives windows their frames;
#       --dpi sets the desktop's logical resolution (96 unless given).
#   wine-session.sh stop SESSION
#       Ends the session's server and X server and removes the prefix.
#   wine-session.sh run SESSION [NAME=VALUE | --path NAME=PATH]... PROGRAM [ARGUMENTS...]
#       Runs PROGRAM in the session, with the variables given in its environment (--path: the
#       Linux path PATH given as a Windows path); where none is running (as when the build lists
#       a program's tests), in a session of its own for this one call. What it printed is shown once it has
#       ended, without carriage returns, so that it reads as Linux text. The program's exit status
#       is the script's.
#
# Environment of `run`:
#   VELMORA_WINE_LOCALE   a locale such as ja_JP to run the program under (compiled into the
#                         session's folder, so that the machine's locales stay as they are);
#                         C.UTF-8 otherwise, whose ANSI code page is 1252
#   VELMORA_UI_SHOTS      a folder: when the program writes the file named by VELMORA_UI_PAUSE
#                         (a Windows path this script gives it), the screen is saved there as
#                         chooser.png (ImageMagick's import)
#
# Exit status: that of the program; 1 for a session that could not be made; 2 for bad use.
set -uo pipefail
# shellcheck source=../../scripts/lib/x-session.sh
. "$(dirname "$0")/../../scripts/lib/x-session.sh"

usage() {
  echo "usage: $0 start SESSION [--desktop] [--dpi N] | stop SESSION" >&2
  echo "       $0 run SESSION [NAME=VALUE | --path NAME=PATH]... PROGRAM [ARGUMENTS...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
session=$2
shift 2

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "the Windows tests need $tool (Debian: apt-get install wine wine64 fonts-wine xvfb locales)" >&2
      exit 1
    fi
  done
}

# The settings every Wine start here shares. No Mono or Gecko: nothing needs them, and asking for
# them stalls the prefix's creation. No menu builder: it would copy the file associations that the
# installer's tests make into this machine's desktop.
common_environment() {
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LC_ALL=C.UTF-8
  unset WAYLAND_DISPLAY
}

# Reads the session's settings into this shell; false when there is no live session.
load() {
  [ -f "$1/env" ] || return 1
  # shellcheck source=/dev/null
  . "$1/env"
  [ -d "${WINEPREFIX:-/nonexistent}" ]
}

# A persistent server and one finished start make the prefix and Wine's services ready; without
# them every program started waits seconds for them. Every process that stays behind writes to
# the log, never to the caller's output, so that whoever waits for that output is not kept.
warm_up() {
  setsid wineserver -p </dev/null >>"$scratch/warm-up.log" 2>&1
  timeout 300 wine cmd /c exit </dev/null >>"$scratch/warm-up.log" 2>&1
}

restart_server() {
  wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  warm_up
}

start() {
  local desktop=0 dpi=96
  while [ $# -gt 0 ]; do
    case $1 in
      --desktop) desktop=1 ;;
      --dpi) [ $# -ge 2 ] || usage; dpi=$2; shift ;;
      *) usage ;;
    esac
    shift
  done
  need wine wineserver
  [ $desktop = 0 ] || need Xvfb
  # What an interrupted run left behind goes first.
  [ -d "$session" ] && stop_session
  mkdir -p "$session"
  common_environment
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
  export WINEPREFIX="$scratch/prefix"
  mkdir -p "$WINEPREFIX"
  unset DISPLAY
  {
    echo "scratch='$scratch'"
    echo "export WINEPREFIX='$WINEPREFIX'"
  } >"$session/env.part"

  if [ $desktop = 1 ]; then
    # Our own X server on the first free display number, which it reports once it is ready.
    started=0
    start_x_server "$scratch" 800x600 && started=1
    echo "$x_server_pid" >"$session/xvfb.pid"
    if [ $started = 0 ]; then
      stop_session
      exit 1
    fi
    echo "export DISPLAY='$DISPLAY'" >>"$session/env.part"
  else
    # No window may open on the caller's display (a prefix's first start shows one otherwise).
    echo "unset DISPLAY" >>"$session/env.part"
  fi

  if ! warm_up; then
    echo "Wine could not prepare a prefix:" >&2
    cat "$scratch/warm-up.log" >&2
    stop_session
    exit 1
  fi
  if [ $desktop = 1 ]; then
    # Without a window manager only Wine's virtual desktop draws frames. It and the resolution are
    # read when the desktop starts, so the server is started again after they are set.
    if ! wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$scratch/warm-up.log" 2>&1 ||
       ! wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >>"$scratch/warm-up.log" 2>&1 ||
       ! wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$scratch/warm-up.log" 2>&1 ||
       ! restart_server; then
      echo "Wine could not prepare the desktop:" >&2
      cat "$scratch/warm-up.log" >&2
      stop_session
      exit 1
    fi
  fi
  mv "$session/env.part" "$session/env"
}

stop_session() {
  local scratch='' pid
  if [ -f "$session/env" ] || [ -f "$session/env.part" ]; then
    # shellcheck source=/dev/null
    . "$session/env" 2>/dev/null || . "$session/env.part"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
      wineserver -k >/dev/null 2>&1
      timeout 30 wineserver -w >/dev/null 2>&1
    fi
  fi
  if [ -f "$session/xvfb.pid" ]; then
    pid=$(cat "$session/xvfb.pid")
    kill "$pid" 2>/dev/null
  fi
  case $scratch in
    */velmora-wine.*) rm -rf "$scratch" ;;
  esac
  rm -rf "$session"
}

# Turns a Linux path into the Windows path of Wine's drive Z:, which every prefix maps to /.
windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

run() {
  local throwaway='' status
  common_environment
  if ! load "$session"; then
    # No session: one of its own for this call.
    throwaway=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-session.XXXXXX")
    if ! (session=$throwaway; start) >&2; then
      rm -rf "$throwaway"
      exit 1
    fi
    load "$throwaway"
  fi

  while [ $# -gt 0 ]; do
    case $1 in
      --path) [ $# -ge 2 ] || usage; export "${2%%=*}=$(windows_path "${2#*=}")"; shift 2 ;;
      [A-Za-z_]*=*) export "${1?}"; shift ;;
      *) break ;;
    esac
  done
  [ $# -ge 1 ] || usage
  if [ -n "${VELMORA_WINE_LOCALE:-}" ]; then
    need localedef
    local locales="$scratch/locales"
    mkdir -p "$locales"
    if [ ! -d "$locales/$VELMORA_WINE_LOCALE.UTF-8" ] &&
       ! localedef -i "$VELMORA_WINE_LOCALE" -f UTF-8 "$locales/$VELMORA_WINE_LOCALE.UTF-8" >/dev/null 2>&1; then
      echo "no $VELMORA_WINE_LOCALE locale could be made here (localedef, package locales)" >&2
      exit 1
    fi
    export LOCPATH="$locales" LC_ALL="$VELMORA_WINE_LOCALE.UTF-8"
  fi
  local watcher=''
  if [ -n "${VELMORA_UI_SHOTS:-}" ] && command -v import >/dev/null 2>&1; then
    mkdir -p "$VELMORA_UI_SHOTS"
    local shots marker
    shots=$(cd "$VELMORA_UI_SHOTS" && pwd)
    marker="$shots/chooser.ready"
    rm -f "$marker"
    export VELMORA_UI_PAUSE
    VELMORA_UI_PAUSE=$(windows_path "$marker")
    # The test marks when the chooser is up and then holds it open for 3 s.
    (
      for _ in $(seq 1200); do
        if [ -e "$marker" ]; then
          sleep 1
          import -window root "$shots/chooser.png"
          rm -f "$marker"
          break
        fi
        sleep 0.1
      done
    ) &
    watcher=$!
  fi

  # The output goes through a file: a process the program leaves running (a tool's grandchild that
  # sleeps) may hold it, and must not hold up whoever reads this script's output.
  local output
  output=$(mktemp "${TMPDIR:-/tmp}/velmora-wine-output.XXXXXX")
  local started
  started=$(date +%s%N)
  wine "$@" </dev/null >"$output" 2>&1
  status=$?
  # Now and then (about one start in a hundred under a full run) Wine's loader gives up within a
  # few milliseconds, silently and with status 1, before the program has run at all: too soon for
  # any program here, each of which prints before it does anything. Such a start alone is tried
  # once more, and said so; a program's own failure is never run again.
  if [ "$status" != 0 ] && [ ! -s "$output" ] && [ $(($(date +%s%N) - started)) -lt 100000000 ]; then
    echo "wine-session: Wine ended at once with status $status before $1 ran; starting it again" >&2
    wine "$@" </dev/null >"$output" 2>&1
    status=$?
  fi
  tr -d '\r' <"$output"
  # A program that ends before printing anything says nothing of why; its status at least shows.
  [ "$status" = 0 ] || [ -s "$output" ] || echo "wine-session: $1 ended with status $status and printed nothing" >&2
  rm -f "$output"
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  if [ -n "$throwaway" ]; then
    (session=$throwaway; stop_session)
  fi
  return "$status"
}

case $action in
  start) start "$@" ;;
  stop) [ $# -eq 0 ] || usage; stop_session ;;
  run) run "$@"; exit $? ;;
  *) usage ;;
esac
