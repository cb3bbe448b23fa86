#!/usr/bin/env bash
# The Debian package as a distribution's reviewer checks it: lintian on the package that CPack
# builds from the build folder, failing on any error or warning (informational tags are shown, not
# counted). A tag that is right to ignore gets an override shipped in the package
# (usr/share/lintian/overrides/velmora) with a comment above it saying why; there is none now.
# Usage: lintian_test.sh BUILD_DIR. Exits 77 (skipped) when lintian is missing.
set -euo pipefail

build=$1

command -v lintian >/dev/null || { echo "SKIPPED: lintian is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/velmora_*.deb)
check "one package" test ${#debs[@]} = 1 -a -f "${debs[0]}"

review() {
  lintian --allow-root --fail-on error,warning --display-info --pedantic "$1" >"$scratch/lintian.log" 2>&1
  local status=$?
  sed 's/^/  /' "$scratch/lintian.log"
  return $status
}
check "lintian finds no error and no warning" review "${debs[0]}"

finish
