#!/usr/bin/env bash
# packaging/debian/make-changelog, which turns CHANGELOG.md into the Debian package's changelog:
# a changelog of two releases in Debian's form, long items wrapped, and the mistakes it must refuse
# with the line they are on.
# Usage: changelog_test.sh
set -euo pipefail

make_changelog=$(cd "$(dirname "$0")/../.." && pwd)/packaging/debian/make-changelog
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checks.sh"

# convert VERSION MARKDOWN: the Debian changelog, or the error message
convert() {
  printf '%s' "$2" >"$scratch/CHANGELOG.md"
  rm -f "$scratch/changelog.gz"
  if "$make_changelog" "$scratch/CHANGELOG.md" velmora "$1" "A B <a@b.example>" "$scratch/changelog.gz" 2>"$scratch/error"; then
    zcat "$scratch/changelog.gz"
  else
    cat "$scratch/error"
  fi
}

check "two releases in Debian's form, items wrapped at 78 columns" same "$(convert 1.1.0 '# Changelog

Text before the first release is left out.

## 1.1.0 (2027-02-01)

- A change whose description goes on for long enough that it has to be
  wrapped, `code` and all, onto a second line and a third one in the Debian form.
- Short.

## 1.0.0 (2026-12-15)

- First.
')" "velmora (1.1.0) unstable; urgency=medium

  * A change whose description goes on for long enough that it has to be
    wrapped, code and all, onto a second line and a third one in the Debian
    form.
  * Short.

 -- A B <a@b.example>  Mon, 01 Feb 2027 00:00:00 +0000

velmora (1.0.0) unstable; urgency=medium

  * First.

 -- A B <a@b.example>  Tue, 15 Dec 2026 00:00:00 +0000"

check "compressed the way policy asks: gzip -9, no name, no time stamp" \
  same "$(od -An -tx1 -j3 -N7 "$scratch/changelog.gz" | tr -d ' ')" "00000000000203"

while IFS='|' read -r name markdown error; do
  check "refused: $name" same "$(convert 1.0.0 "$(printf '%b' "$markdown")")" "make-changelog: $scratch/CHANGELOG.md:$error"
  check "nothing written after: $name" test ! -e "$scratch/changelog.gz" -a ! -e "$scratch/changelog"
done <<'CASES'
newest release is not the package's|## 0.9.0 (2026-12-15)\n- x\n|1: the newest release is 0.9.0, the package is 1.0.0
heading without a date|## 1.0.0\n- x\n|1: a release heading is "## VERSION (YYYY-MM-DD)"
date that does not exist|## 1.0.0 (2026-02-30)\n- x\n|1: no such date: 2026-02-30
release without items|## 1.0.0 (2026-12-15)\n\n## 0.9.0 (2026-11-01)\n- x\n|3: release 1.0.0 has no items
text that is no item|## 1.0.0 (2026-12-15)\nJust text.\n|2: expected a "- " item or a line that goes on with one
no release at all|# Changelog\n|0: no release heading
CASES

finish
