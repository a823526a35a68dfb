#!/usr/bin/env bash
# The Windows executable: cross-builds it (32-bit, as shipped) with mingw-w64 and tests it under
# Wine: the unit tests through CTest, our settings-file engine against the platform's profile
# routines, and the real executable with its message boxes under Xvfb. The release (zip, readme,
# license and notices, checksums) is made here and from copies of the sources in two other folders:
# the same bytes from all three; signed with a key on a token and time-stamped, it verifies. The
# same sources built as a 64-bit program go through the unit, differential and end-to-end tests
# too, for what only that target has.
#
#   bash scripts/test-windows.sh               # every scenario, in the order of SCENARIOS below
#   bash scripts/test-windows.sh --list        # the scenarios' names, one a line, in that order
#   bash scripts/test-windows.sh NAME...       # only those scenarios, in the order given
#
# A scenario is one entry of SCENARIOS: its name, then the command that runs it from the
# repository's root once everything is built and the Wine prefix started (the same set-up for one
# scenario as for all). Adding a scenario is adding an entry. The first scenario that fails ends
# the run, which fails with its exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

# wine32 COMMAND...: runs a test where `wine` runs 32-bit programs, also on machines whose kernel
# runs no 32-bit code (scripts/wine32.sh). Every test of the 32-bit executable goes through it.
wine32() { bash scripts/wine32.sh "$@"; }

# The shipped 32-bit executable and the test programs beside it, and the 64-bit build's.
bin=build/windows/bin
x64=build/windows-x64/bin
SCENARIOS=(
  "unit wine32 ctest --preset windows --timeout 120"
  # The system's words are asked for in Japanese: with an English display language and a Japanese
  # code page (a setup the readme supports) too, where Windows' default language would give
  # English. (env runs scripts/wine32.sh itself: it cannot run the function wine32.)
  "system_error_text_english env LC_ALL= LANG=ja_JP.UTF-8 LC_CTYPE=ja_JP.UTF-8 \
    LC_MESSAGES=en_US.UTF-8 LANGUAGE=en_US bash scripts/wine32.sh \
    wine $bin/WindowsSystemErrorTextTest.exe"
  # 300 generated files with a fresh seed, printed (FILES=… SEED=… for a longer or repeated run).
  "differential wine32 python3 tests/windows/differential.py build/release/bin/ProfileProbe \
    $bin/ProfileProbe.exe"
  "executable bash tests/windows/check_executable.sh $bin/TavimoMigration.exe"
  "release bash tests/windows/check_release.sh"
  # A release signed with a key on a SoftHSM2 token and time-stamped by a local server, verified.
  "token_signing bash tests/windows/check_token_signing.sh"
  # A release signed with a throwaway certificate; the signed executable runs once under Wine.
  "signing wine32 bash tests/windows/check_signing.sh"
  "end_to_end wine32 bash tests/windows/end_to_end.sh $bin/TavimoMigration.exe \
    build/windows/screenshots"
  # Beside planted copies of the DLLs its boxes load by name, it must load none of them.
  "planted_dlls wine32 bash tests/windows/planted_dlls.sh $bin/TavimoMigration.exe \
    $bin/UnprotectedTavimoMigration.exe $bin/PlantedDll.dll"
  # Failures caused for real (the file held open, a long value, a long path): each box read whole.
  "failure_boxes wine32 bash tests/windows/failure_boxes.sh $bin/TavimoMigration.exe \
    $bin/HoldFile.exe $bin/BoxText.exe build/windows/screenshots"
  # Killed at random moments of each operation's save (seed printed; TAVIMO_KILL_SEED=… replays
  # it): the file is the old one or the new one. Another program's change made meanwhile is kept.
  "kill_during_save wine32 bash tests/windows/kill_during_save.sh $bin/TavimoMigration.exe"
  "change_during_save wine32 bash tests/windows/change_during_save.sh $bin/TavimoMigration.exe \
    $bin/ChangeDuringSave.exe"
  # A run stopped while it wrote over the file in place: the next one removes nothing it kept,
  # refuses naming it, and goes on only where the file is the version it kept.
  "stopped_in_place wine32 bash tests/windows/stopped_in_place.sh $bin/TavimoMigration.exe \
    $bin/BoxText.exe"
  # The working copy removed or emptied the moment it appears, and a Tavimo.ini that is a link.
  "hostile_copy wine32 bash tests/windows/hostile_copy.sh $bin/TavimoMigration.exe \
    $bin/TakeCopy.exe $bin/BoxText.exe"
  # The same sources built as a 64-bit program, under the machine's own (64-bit) Wine.
  "unit_x64 ctest --preset windows-x64 --timeout 120"
  "differential_x64 python3 tests/windows/differential.py build/release/bin/ProfileProbe \
    $x64/ProfileProbe.exe"
  "end_to_end_x64 bash tests/windows/end_to_end.sh $x64/TavimoMigration.exe \
    build/windows-x64/screenshots"
)

# scenario NAME: sets COMMAND to the words of scenario NAME's command; fails when there is none.
scenario() {
  local entry words
  for entry in "${SCENARIOS[@]}"; do
    read -r -a words <<<"$entry"
    if [[ "${words[0]}" == "$1" ]]; then
      COMMAND=("${words[@]:1}")
      return 0
    fi
  done
  return 1
}

# The scenarios asked for, checked before anything is installed, built or started.
if [[ "${1:-}" == --list ]]; then
  for entry in "${SCENARIOS[@]}"; do
    read -r name _ <<<"$entry"
    echo "$name"
  done
  exit 0
fi
chosen=("$@")
if ((${#chosen[@]} == 0)); then
  for entry in "${SCENARIOS[@]}"; do
    read -r name _ <<<"$entry"
    chosen+=("$name")
  done
fi
for name in "${chosen[@]}"; do
  if ! scenario "$name"; then
    echo "test-windows.sh: no scenario named '$name' (bash scripts/test-windows.sh --list)" >&2
    exit 2
  fi
done

bash scripts/install-packages.sh cmake make g++ g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest \
  wine wine64 xvfb xdotool x11-utils imagemagick fonts-noto-cjk locales python3 python3-pefile \
  binutils tar libacl1-dev libattr1-dev openssl osslsigncode softhsm2 gnutls-bin \
  libengine-pkcs11-openssl

for preset in windows windows-x64; do
  cmake --preset "$preset" -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
# The native probe for the differential test comes from the release build.
cmake --preset release -DTAVIMO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target ProfileProbe

# Wine speaking English (system_error_text_english, and failure_boxes.sh) needs the en_US.UTF-8
# locale: without it glibc falls back to C, and the run is not in the set-up it names. Made here,
# before any scenario, and confirmed.
has_english_locale() { locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; }
has_english_locale || localedef -i en_US -f UTF-8 en_US.UTF-8 || true
if ! has_english_locale; then
  echo "test-windows.sh: the en_US.UTF-8 locale could not be made (locale -a does not list it)" >&2
  exit 1
fi

source tests/windows/wine-prefix.sh
trap end_wine_prefix EXIT
start_wine_prefix

for name in "${chosen[@]}"; do
  scenario "$name"
  echo "# scenario $name: ${COMMAND[*]}"
  "${COMMAND[@]}" || {
    status=$?
    echo "test-windows.sh: scenario $name failed (exit code $status)" >&2
    exit "$status"
  }
done
