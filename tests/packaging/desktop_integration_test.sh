#!/usr/bin/env bash
# The install below an SDK root and the user's registration: `cmake --install` into a folder whose
# path holds a space, quotes, a backslash, a percent sign and a dollar sign, then velmora-register
# in a scratch XDG home (nothing of the real home or the system's entries is read or written), and
# the default application for each file type asked of xdg-mime before and after.
# Usage: desktop_integration_test.sh BUILD_DIR. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

build=$1

for tool in desktop-file-validate update-desktop-database update-mime-database xdg-mime; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

# CMake takes a backslash in a prefix for a separator, so the tree is installed plainly and then
# moved: it needs nothing of the path it was installed to.
"${CMAKE:-cmake}" --install "$build" --prefix "$scratch/plain/velmora" >/dev/null
sdk="$scratch/sdk \"q\" \\b %d \$x"
prefix=$sdk/velmora
mkdir "$sdk"
mv "$scratch/plain/velmora" "$prefix"

# What a plain install gives: the program and its resources below the prefix, nothing of the
# Debian package's layout.
listing=$(cd "$prefix" && find . \( -type f -o -type l \) | LC_ALL=C sort)
expected_listing=$(cat <<'LIST'
./share/applications/velmora.desktop
./share/icons/hicolor/256x256/apps/velmora.png
./share/icons/hicolor/scalable/apps/velmora.svg
./share/mime/packages/velmora-apk.xml
./velmora
./velmora-register
LIST
)
check "install tree" same "$listing" "$expected_listing"
check "program and script are executable" test -x "$prefix/velmora" -a -x "$prefix/velmora-register"
check "installed desktop file is valid" desktop-file-validate "$prefix/share/applications/velmora.desktop"

home=$scratch/home
mkdir -p "$home" "$scratch/system-data" "$scratch/system-config" "$scratch/bin"
xdg() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_DIRS="$scratch/system-data" XDG_CONFIG_DIRS="$scratch/system-config" "$@"
}

for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "no default for $type before registering" same "$(xdg xdg-mime query default "$type")" ""
done

# Started through a link, as from a folder in PATH: the script finds its files from its real path.
ln -s "$prefix/velmora-register" "$scratch/bin/velmora-register"
check "velmora-register succeeds" xdg "$scratch/bin/velmora-register"
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "xdg-mime names our entry for $type" same "$(xdg xdg-mime query default "$type")" "velmora.desktop"
done

data=$home/.local/share
entry=$data/applications/velmora.desktop
check "user's desktop file is valid" desktop-file-validate "$entry"
check "Exec names the installed program, quoted and escaped" \
  same "$(grep '^Exec=' "$entry")" "Exec=\"$scratch/sdk \\\\\"q\\\\\" \\\\\\\\b %%d \\\\\$x/velmora/velmora\" %F"
check "only Exec differs from the shipped entry" \
  same "$(grep -v '^Exec=' "$entry")" "$(grep -v '^Exec=' "$prefix/share/applications/velmora.desktop")"
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "desktop database lists the entry for $type" \
    grep -qxF "$type=velmora.desktop;" "$data/applications/mimeinfo.cache"
  check "MIME database knows $glob" has_glob "$data/mime" "$type" "$glob"
done
check "icons copied" test -s "$data/icons/hicolor/256x256/apps/velmora.png" -a \
  -s "$data/icons/hicolor/scalable/apps/velmora.svg"

check "registering twice succeeds" xdg "$prefix/velmora-register"
for row in "${file_types[@]}"; do
  read -r type glob <<<"$row"
  check "one default line for $type, ours, after registering twice" \
    same "$(awk -F= -v type="$type" '$1 == type' "$home/.config/mimeapps.list")" "$type=velmora.desktop"
done
check "nothing written outside the scratch home" \
  same "$(find "$scratch/system-data" "$scratch/system-config" -mindepth 1 | wc -l)" "0"

finish
