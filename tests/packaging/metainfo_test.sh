#!/usr/bin/env bash
# The AppStream metadata that software centres read: the file validated alone, then in the tree
# that the Debian package installs, where its desktop entry must match it; and its newest
# release is the project's version and CHANGELOG.md's newest entry.
# Usage: metainfo_test.sh BUILD_DIR. Exits 77 (skipped) when appstreamcli is missing.
set -euo pipefail

build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
metainfo=$source/packaging/dev.velmora.Velmora.metainfo.xml
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

command -v appstreamcli >/dev/null || { echo "SKIPPED: appstreamcli is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

check "metainfo is valid" appstreamcli validate --no-net --explain "$metainfo"

"${CMAKE:-cmake}" --install "$build" --component deb --prefix "$scratch/root/usr" >/dev/null
check "the package's tree is valid: metainfo and desktop entry agree" \
  appstreamcli validate-tree --no-net --explain "$scratch/root"

newest_release=$(grep -m1 -o '<release version="[^"]*" date="[^"]*"' "$metainfo")
newest_entry=$(grep -m1 '^## ' "$source/CHANGELOG.md" | sed 's/^## \(.*\) (\(.*\))$/<release version="\1" date="\2"/')
check "newest release is CHANGELOG.md's newest entry" same "$newest_release" "$newest_entry"
check "newest release is this version" contains "$newest_release" "version=\"$version\""

finish
