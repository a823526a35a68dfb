# Sourced by the Windows test scripts: each check prints one "ok - …" or "not ok - …" line, and
# finish_checks prints "N passed, M failed" and fails when any check did.
passed=0
failed=0

ok() {
  passed=$((passed + 1))
  echo "ok - $*"
}

not_ok() {
  failed=$((failed + 1))
  echo "not ok - $*"
}

# check DESCRIPTION COMMAND...: one reported line for the outcome of COMMAND.
check() {
  local description="$1"
  shift
  if "$@"; then ok "$description"; else not_ok "$description"; fi
}

# check_fails DESCRIPTION COMMAND...: one reported line, ok when COMMAND fails.
check_fails() {
  local description="$1"
  shift
  if "$@"; then not_ok "$description"; else ok "$description"; fi
}

finish_checks() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
