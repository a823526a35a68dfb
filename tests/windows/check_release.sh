#!/usr/bin/env bash
# The release as users download it: runs scripts/release.sh here and checks dist/
# (check_release.py), then runs it again on copies of the sources in two other folders, paths of
# different lengths, and wants the same bytes from all three, and no folder's path in the
# executable. Prints one "ok - …" / "not ok - …" line per check; exits non-zero when one failed.
#
#   bash tests/windows/check_release.sh
set -euo pipefail
# Hermetic: a publisher's shell exports these after a release; each case here gives its own.
unset RELEASE_PUBLISHER RELEASE_PAGE ${!SIGNING_@}
cd "$(dirname "$0")/../.."
root="$PWD"
source tests/windows/checks.sh

# The copies are no git checkouts: all three take the zip's times from here.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH
bash scripts/release.sh >/dev/null
# Debian's interpreter, which has python3-pefile (check_resources.py); this one needs only its own.
# Its checks are counted here one by one; its own closing count, which it prints once it has checked
# everything, and its exit code must agree with them.
release_py_passed=0 release_py_failed=0 release_py_summary="" release_py_status=""
while IFS= read -r line; do
  case "$line" in
    "ok - "*) release_py_passed=$((release_py_passed + 1)) ;;
    "not ok - "*) release_py_failed=$((release_py_failed + 1)) ;;
    *" passed, "*" failed") release_py_summary="$line" && continue ;;
    "exit code "*) release_py_status="${line#exit code }" && continue ;;
  esac
  echo "$line"
done < <(
  status=0
  /usr/bin/python3 tests/windows/check_release.py dist build/windows/bin/TavimoMigration.exe \
    build/windows/TavimoMigration.map 2>&1 || status=$?
  echo "exit code $status"
)
passed=$((passed + release_py_passed))
failed=$((failed + release_py_failed))
# release_py_complete: its closing count is what was counted here, and its exit code agrees.
release_py_complete() {
  local exit_wanted=0
  ((release_py_failed == 0)) || exit_wanted=1
  [[ "$release_py_summary" == "$release_py_passed passed, $release_py_failed failed" &&
    "$release_py_status" == "$exit_wanted" ]]
}
release_py_seen="${release_py_summary:-no count}, exit code ${release_py_status:-none}"
check "check_release.py checked everything ($release_py_seen)" release_py_complete

work="$(mktemp -d /tmp/tavimo-release.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# no_path_in EXE PATH...: none of the paths is in the executable, in ASCII or in UTF-16.
no_path_in() {
  local exe="$1"
  shift
  local path
  for path in "$@"; do
    if { strings -a "$exe" && strings -a -el "$exe"; } | grep -qF "$path"; then
      echo "    $exe names $path" >&2
      return 1
    fi
  done
}
for copy in "$work/a" "$work/a-folder-with-a-much-longer-name/TavimoMigration"; do
  mkdir -p "$copy"
  tar -C "$root" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -
  if ! bash "$copy/scripts/release.sh" >"$work/release.log" 2>&1; then
    sed 's/^/# /' "$work/release.log"
    check "release built in $copy" false
    continue
  fi
  for file in dist/*; do
    check "$file: same bytes when built in $copy" cmp -s "$file" "$copy/$file"
  done
  check "no build folder's path in the executable built in $copy" \
    no_path_in "$copy/build/windows/bin/TavimoMigration.exe" "$copy" "$root" "$work"
done
finish_checks
