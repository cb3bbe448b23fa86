#!/usr/bin/env bash
# The Debian package as files: built by CPack from the build folder, unpacked into a scratch root
# with `dpkg -x` (nothing is installed), its paths, links, control fields, documents and desktop
# files checked, and velmora-register run from the unpacked /usr/bin in a scratch XDG home.
# Usage: deb_contents_test.sh BUILD_DIR. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

build=$1
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

for tool in dpkg dpkg-deb dpkg-shlibdeps file desktop-file-validate update-mime-database xdg-mime; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/velmora_*.deb)
check "one package, named the Debian way" \
  same "${debs[*]##*/}" "velmora_${version}_$(dpkg --print-architecture).deb"
deb=${debs[0]}

listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $6, $7, $8 }' | sed 's|^\(.\)[^ ]* |\1 |; s| *$||' | LC_ALL=C sort -k2)
expected_listing=$(cat <<'LIST'
d ./usr/
d ./usr/bin/
l ./usr/bin/velmora -> ../lib/android-sdk/velmora/velmora
l ./usr/bin/velmora-register -> ../lib/android-sdk/velmora/velmora-register
d ./usr/lib/
d ./usr/lib/android-sdk/
d ./usr/lib/android-sdk/velmora/
- ./usr/lib/android-sdk/velmora/velmora
- ./usr/lib/android-sdk/velmora/velmora-register
d ./usr/share/
d ./usr/share/applications/
- ./usr/share/applications/velmora.desktop
d ./usr/share/doc/
d ./usr/share/doc/velmora/
- ./usr/share/doc/velmora/README.md.gz
- ./usr/share/doc/velmora/changelog.gz
- ./usr/share/doc/velmora/copyright
d ./usr/share/icons/
d ./usr/share/icons/hicolor/
d ./usr/share/icons/hicolor/256x256/
d ./usr/share/icons/hicolor/256x256/apps/
- ./usr/share/icons/hicolor/256x256/apps/velmora.png
d ./usr/share/icons/hicolor/scalable/
d ./usr/share/icons/hicolor/scalable/apps/
- ./usr/share/icons/hicolor/scalable/apps/velmora.svg
d ./usr/share/man/
d ./usr/share/man/man1/
- ./usr/share/man/man1/velmora-register.1.gz
- ./usr/share/man/man1/velmora.1.gz
d ./usr/share/metainfo/
- ./usr/share/metainfo/dev.velmora.Velmora.metainfo.xml
d ./usr/share/mime/
d ./usr/share/mime/packages/
- ./usr/share/mime/packages/velmora-apk.xml
LIST
)
check "package contents" same "$listing" "$expected_listing"
check "everything owned by root" same "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | wc -l)" "0"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name and version" same "$(field Package) $(field Version)" "velmora $version"
depends=$(field Depends)
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 xdg-utils adb aapt; do
  check "depends on $dependency" contains ", $depends," ", $dependency"
done

root=$scratch/root
dpkg -x "$deb" "$root"
program=$root/usr/lib/android-sdk/velmora/velmora
check "the program is an executable ELF file" test -x "$program"
check "the program is stripped" contains "$(file -b "$program")" ", stripped"
# The program finds the SDK from its real path: /usr/bin/velmora must lead into the SDK's folder.
check "/usr/bin/velmora resolves to the program" same "$(readlink -f "$root/usr/bin/velmora")" "$program"
check "/usr/bin/velmora-register resolves beside it" \
  same "$(readlink -f "$root/usr/bin/velmora-register")" "$root/usr/lib/android-sdk/velmora/velmora-register"

# The documents as the sources hold them; lintian_test.sh checks their form.
doc=$root/usr/share/doc/velmora
source=$(cd "$(dirname "$0")/../.." && pwd)
check "README is the project's" same "$(zcat "$doc/README.md.gz")" "$(cat "$source/README.md")"
check "copyright names the project's licence" grep -qx "License: Apache-2.0" "$doc/copyright"
check "changelog's newest entry is this version" \
  same "$(zcat "$doc/changelog.gz" | head -1)" "velmora ($version) unstable; urgency=medium"

entry=$root/usr/share/applications/velmora.desktop
check "desktop file is valid" desktop-file-validate "$entry"
mime_types=""
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  mime_types+="$type;"
done
for line in "Exec=velmora %F" "Icon=velmora" "MimeType=$mime_types" "Terminal=false" "Categories=Development;"; do
  check "desktop file has $line" grep -qxF "$line" "$entry"
done
check "desktop file is shown in menus" same "$(grep -E '^(NoDisplay|Hidden)=' "$entry")" ""

cp -r "$root/usr/share/mime" "$scratch/mime"
compile_mime() { update-mime-database "$1" >"$scratch/mime.log" 2>&1 || { cat "$scratch/mime.log"; return 1; }; }
check "MIME definition compiles" compile_mime "$scratch/mime"
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "MIME definition gives $glob its type" has_glob "$scratch/mime" "$type" "$glob"
done

# From the package the entry lies in the system's folders; registering sets only the default.
home=$scratch/home
mkdir -p "$home" "$scratch/system-config"
xdg() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_DIRS="$root/usr/share" XDG_CONFIG_DIRS="$scratch/system-config" "$@"
}
check "velmora-register succeeds from /usr/bin" xdg "$root/usr/bin/velmora-register"
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "xdg-mime names the package's entry for $type" same "$(xdg xdg-mime query default "$type")" "velmora.desktop"
  # xdg-mime falls back on the entries that list the type, so the default is asked of the file too.
  check "the user's default for $type is the package's entry" \
    same "$(awk -F= -v type="$type" '$1 == type' "$home/.config/mimeapps.list")" "$type=velmora.desktop"
done
check "nothing copied into the user's data folder" test ! -e "$home/.local/share"

finish
