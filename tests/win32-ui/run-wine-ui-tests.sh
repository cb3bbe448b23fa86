#!/usr/bin/env bash
# Runs the Windows GUI test programs (every *_wine_ui_tests.exe under the given build folder)
# under Wine on a private X server (Xvfb), in a private prefix whose virtual desktop gives the
# windows their frames. The prefix and the server are made for this run and removed after it.
# Builds nothing.
#
#   tests/win32-ui/run-wine-ui-tests.sh BUILD_DIR VELMORA_EXE [NAME_FILTER]
#
# VELMORA_EXE is the velmora.exe that the program tests run; the environment variable
# VELMORA_INSTALLER, when set, names the installer that the installer tests run. With
# VELMORA_UI_SHOTS=DIR set (and ImageMagick's import installed), a screenshot of the main window
# with the chooser over it is saved there as chooser.png.
# Ends with "N passed, N failed" over all programs. Exit status: 0 all passed, 1 a failure,
# 2 bad use, 77 skipped because Wine or Xvfb is not installed.
set -uo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ] || [ ! -f "$2" ]; then
  echo "usage: $0 MINGW_BUILD_DIR VELMORA_EXE [NAME_FILTER]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
filter=${3:-}

for tool in wine wineserver winepath Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the Windows GUI tests need Wine and Xvfb (apt-get install wine wine64 fonts-wine xvfb); $tool is missing"
    exit 77
  fi
done

mapfile -t programs < <(find "$build" -name '*_wine_ui_tests.exe' -type f | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no *_wine_ui_tests.exe under $build: build them first" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-ui.XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and asking for them stalls prefix creation. No menu
# builder: it would copy the file associations that the tests make into this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Our own X server on the first free display number, which it reports once it is ready.
Xvfb -displayfd 4 -screen 0 800x600x24 -nolisten tcp 4>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$scratch/display")"

# A persistent server and one finished start make the prefix and Wine's services ready. Without a
# window manager only Wine's virtual desktop draws frames; it is read when the desktop starts, so
# the server is restarted after the setting is made.
prepare() {
  wineserver -p >/dev/null 2>&1
  timeout 300 wine cmd /c exit >>"$scratch/warm-up.log" 2>&1
}
if ! prepare ||
   ! wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$scratch/warm-up.log" 2>&1 ||
   ! wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >>"$scratch/warm-up.log" 2>&1; then
  echo "Wine could not prepare a prefix:" >&2
  cat "$scratch/warm-up.log" >&2
  exit 1
fi
wineserver -k >/dev/null 2>&1
timeout 30 wineserver -w >/dev/null 2>&1
prepare

VELMORA_EXE=$(winepath -w "$exe" 2>/dev/null)
export VELMORA_EXE
if [ -n "${VELMORA_INSTALLER:-}" ]; then
  VELMORA_INSTALLER=$(winepath -w "$VELMORA_INSTALLER" 2>/dev/null)
  export VELMORA_INSTALLER
fi

shots=${VELMORA_UI_SHOTS:-}
if [ -n "$shots" ] && command -v import >/dev/null 2>&1; then
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
  rm -f "$shots/chooser.ready"
  # The program test marks when the chooser is up and then holds it open for 3 s.
  VELMORA_UI_PAUSE=$(winepath -w "$shots/chooser.ready" 2>/dev/null)
  export VELMORA_UI_PAUSE
  (
    for _ in $(seq 1200); do
      if [ -e "$shots/chooser.ready" ]; then
        sleep 1
        import -window root "$shots/chooser.png"
        rm -f "$shots/chooser.ready"
        break
      fi
      sleep 0.1
    done
  ) &
fi

total_passed=0
total_failed=0
status=0
run() {  # run PROGRAM [FILTER] under a fresh bound, adding its summary to the totals
  local program=$1 name log summary failed
  name=$(basename "$program")
  log="$scratch/$name.log"
  echo "== $name${2:+ ($2)}"
  timeout -k 10 600 wine "$program" ${2:+"$2"} </dev/null 2>&1 | tr -d '\r' | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  if [ -z "$summary" ]; then
    echo "$name ended without a summary (exit status $rc)"
    total_failed=$((total_failed + 1))
    status=1
    return
  fi
  total_passed=$((total_passed + ${summary%% passed*}))
  failed=${summary#*, }
  total_failed=$((total_failed + ${failed%% failed}))
  [ "$rc" -eq 0 ] || status=1
}

for program in "${programs[@]}"; do
  run "$program" "$filter"
done

# The layouts once more at 144 dpi, where a design pixel is one and a half screen pixels. The
# resolution is read when the desktop starts.
if [ -z "$filter" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >>"$scratch/warm-up.log" 2>&1
  wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  prepare
  for program in "${programs[@]}"; do
    [ "$(basename "$program")" = velmora_forms_wine_ui_tests.exe ] && run "$program" Layout
  done
fi

echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ] || status=1
exit $status
