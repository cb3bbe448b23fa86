# Shared by the packaging tests: the file types, named checks that go on after a failure, and the
# closing count.

passes=0
failures=0

# The file types that Velmora opens, each a type and its file name pattern: what the MIME
# definitions, the desktop entry and velmora-register must all name.
file_types=(
  'application/vnd.android.package-archive *.apk'
  'application/x-apks *.apks'
  'application/x-xapk *.xapk'
  'application/x-apkm *.apkm'
)

# check DESCRIPTION COMMAND...
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# same ACTUAL EXPECTED
same() {
  [ "$1" = "$2" ] && return 0
  printf '  expected: %s\n  actual:   %s\n' "$2" "$1"
  return 1
}

# contains TEXT PART
contains() {
  case $1 in *"$2"*) return 0 ;; esac
  printf '  %s\n  does not contain: %s\n' "$1" "$2"
  return 1
}

# has_glob MIME_DIR TYPE GLOB: the compiled MIME database in MIME_DIR gives GLOB the type TYPE,
# as a subclass of a zip.
has_glob() {
  cut -d: -f2- "$1/globs2" | grep -qxF "$2:$3" || { printf '  %s: no %s\n' "$1/globs2" "$2:$3"; return 1; }
  grep -qxF "$2 application/zip" "$1/subclasses" || { printf '  %s: not a zip\n' "$2"; return 1; }
}

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
