#!/usr/bin/env bash
# The Windows zip as files: built by CPack from a MinGW-w64 build folder that has the program
# (VELMORA_BUILD_APP=ON), listed and unpacked into a scratch SDK root; and the installer beside it.
# Usage: windows_zip_test.sh BUILD_DIR (a MinGW-w64 build folder: build/mingw, or build/mingw-package as
# scripts/package windows leaves it)
set -euo pipefail

build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

"${CPACK:-cpack}" -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
zips=("$scratch"/out/*.zip)
check "one zip" same "${zips[*]##*/}" "velmora-$version-windows-x64.zip"

check "zip contents" same "$("${CMAKE:-cmake}" -E tar tf "${zips[0]}" | LC_ALL=C sort)" "velmora/
velmora/LICENSE.txt
velmora/README.md
velmora/velmora.exe"

mkdir "$scratch/sdk"
(cd "$scratch/sdk" && "${CMAKE:-cmake}" -E tar xf "${zips[0]}")
check "unpacked in the SDK root it is <sdk>/velmora/velmora.exe, a Windows GUI program" \
  contains "$(file -b "$scratch/sdk/velmora/velmora.exe")" "PE32+ executable (GUI) x86-64"
# Everything it links is linked statically (the C++ runtime, libzip, zlib): it loads only DLLs that
# Windows itself has, so nothing has to lie beside it.
dlls=$("${OBJDUMP:-x86_64-w64-mingw32-objdump}" -p "$scratch/sdk/velmora/velmora.exe" | sed -n 's/^\tDLL Name: //p' |
  tr '[:upper:]' '[:lower:]')
system_dlls='advapi32|bcrypt|comctl32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|uxtheme'
check "its imports are read" contains "$dlls" "kernel32.dll"
check "it loads only Windows' own DLLs" same "$(grep -vxE "($system_dlls)\.dll" <<<"$dlls" || true)" ""
check "the licence and the README come along" \
  same "$(cat "$scratch/sdk/velmora/LICENSE.txt" "$scratch/sdk/velmora/README.md")" "$(cat "$source/LICENSE" "$source/README.md")"

# The installer is built with the program; the Wine tests of tests/packaging/win32 run it.
installer=$build/packages/velmora-$version-windows-x64-setup.exe
check "the installer is a 64-bit Windows GUI program" contains "$(file -b "$installer")" "PE32+ executable (GUI) x86-64"

finish
