# Shared by the packaging tests: named checks that go on after a failure, and the closing count.

passes=0
failures=0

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

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" = 0 ]
}
