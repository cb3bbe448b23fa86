#!/usr/bin/env bash
# Runs the Windows build's test programs (every *_wine_tests.exe under the given build folder) under
# Wine, in a private prefix that is created for this run and removed after it. Builds nothing.
#
#   tests/win32/run-wine-tests.sh BUILD_DIR [NAME_FILTER]
#
# Ends with "N passed, N failed" over all programs. Exit status: 0 all passed, 1 a failure,
# 2 bad use, 77 skipped because Wine is not installed.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 MINGW_BUILD_DIR [NAME_FILTER]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
filter=${2:-}

if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "SKIPPED: the Windows tests need Wine (apt-get install wine wine64), which is not installed here"
  exit 77
fi

mapfile -t programs < <(find "$build" -name '*_wine_tests.exe' -type f | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no *_wine_tests.exe under $build: build it first (cmake --build --preset mingw)" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and asking for them stalls prefix creation.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A known locale, so that the ANSI code page is 1252.
export LC_ALL=C.UTF-8
# No window may open on the caller's display (the prefix's first start shows one otherwise).
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

cleanup() {
  wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A persistent server and one finished start make the prefix and Wine's services ready; without
# them every program started waits seconds for them.
wineserver -p
if ! timeout 300 wine cmd /c exit >"$scratch/warm-up.log" 2>&1; then
  echo "Wine could not prepare a prefix:" >&2
  cat "$scratch/warm-up.log" >&2
  exit 1
fi

total_passed=0
total_failed=0
status=0
locale_env=()
run() {  # run PROGRAM [FILTER] under a fresh bound, adding its summary to the totals
  local program=$1 name log summary
  name=$(basename "$program")
  log="$scratch/$name.log"
  echo "== $name${2:+ ($2)}"
  env "${locale_env[@]}" timeout -k 10 900 wine "$program" ${2:+"$2"} </dev/null 2>&1 | tr -d '\r' | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  if [ -z "$summary" ]; then
    echo "$name ended without a summary (exit status $rc)"
    total_failed=$((total_failed + 1))
    status=1
    return
  fi
  total_passed=$((total_passed + ${summary%% passed*}))
  local failed=${summary#*, }
  total_failed=$((total_failed + ${failed%% failed}))
  [ "$rc" -eq 0 ] || status=1
}

for program in "${programs[@]}"; do
  run "$program" "$filter"
done

# Once more under a Japanese locale, whose ANSI code page (932) has double-byte characters. The
# locale is compiled into the scratch folder, so the machine's locales stay as they are.
japanese="$scratch/locales"
if [ -z "$filter" ] && command -v localedef >/dev/null 2>&1 && mkdir -p "$japanese" &&
   localedef -i ja_JP -f UTF-8 "$japanese/ja_JP.UTF-8" >/dev/null 2>&1; then
  for program in "${programs[@]}"; do
    if [ "$(basename "$program")" = velmora_process_wine_tests.exe ]; then
      locale_env=(LOCPATH="$japanese" LC_ALL=ja_JP.UTF-8)
      run "$program" DoubleByte
    fi
  done
elif [ -z "$filter" ]; then
  echo "note: no ja_JP locale could be made here (localedef, package locales), so the double-byte case was not run"
fi

echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ] || status=1
exit $status
