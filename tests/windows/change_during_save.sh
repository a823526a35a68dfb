#!/usr/bin/env bash
# Another program changes Tavimo.ini while the Windows executable works on its copy of it: the
# tool must see the change before it saves, start the operation over on the file as that program
# left it, and save a file that holds both that program's key and the operation's result.
#
#   bash tests/windows/change_during_save.sh <TavimoMigration.exe> <ChangeDuringSave.exe>
#
# The other program (ChangeDuringSave.exe) waits for the tool's copy beside the file, holds it
# open without sharing between two of the tool's calls on it (so the tool cannot have saved yet,
# and waits), adds a key to [General] with the profile routine, as the utility would, and lets go.
# It says when it held the copy; when it never could, the test fails rather than prove nothing.
# The file expected is what an uninterrupted run makes of the file with that key already added,
# byte for byte; and both files must hold, key by key, the original with that key and with
# [Channel_A] or [Channel_B] as the operation must give them, worked out apart from the tool
# (holds_operations). Run for each operation: the migration (Yes/No) and the presets (No/Yes).
#
# The caller has set up tests/windows/wine-prefix.sh. Prints one "ok - …" / "not ok - …" line per
# check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" change '<TavimoMigration.exe> <ChangeDuringSave.exe>' "$@"

EXE="$(realpath "$1")"
CHANGER="$(realpath "$2")"
readonly KEY=(General WindowLeft 120)
readonly SETTINGS=generated:200000:cp932
BEFORE="$(settings_path "$SETTINGS")"

# run_tool DIR NAME ANSWER1 ANSWER2: runs the tool laid out in DIR (lay_out_run), answers its two
# questions and checks that no other box came and that it exited with 0.
run_tool() {
  start_program "$1/wine.log" "$1/TavimoMigration.exe"
  answer_questions "$2" "$3" "$4" || return 1
  check "$2: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
}

# run_case OPERATION SECTION ANSWER1 ANSWER2
run_case() {
  local operation="$1" section="$2" answer1="$3" answer2="$4"
  local expected="$WORK/$operation-expected" live="$WORK/$operation-live"

  # The file expected: the key added first, then an uninterrupted run.
  lay_out_run "$expected" "$EXE" "$SETTINGS"
  wine "$CHANGER" "$(windows_path "$expected/Tavimo.ini")" "${KEY[@]}" >/dev/null 2>&1 ||
    not_ok "$operation: the other program wrote its key"
  check "$operation: the other program's key is in [${KEY[0]}]" \
    grep -qx "${KEY[1]}=${KEY[2]}" <(section_lines "$expected/Tavimo.ini" "${KEY[0]}")
  cp "$expected/Tavimo.ini" "$WORK/$operation-changed.ini"
  run_tool "$expected" "$operation (uninterrupted)" "$answer1" "$answer2" || return 0
  check "$operation (uninterrupted): the run changed [$section]" \
    [ "$(section_lines "$expected/Tavimo.ini" "$section")" != \
    "$(section_lines "$WORK/$operation-changed.ini" "$section")" ]
  check "$operation (uninterrupted): the other program's key kept" \
    grep -qx "${KEY[1]}=${KEY[2]}" <(section_lines "$expected/Tavimo.ini" "${KEY[0]}")
  check "$operation (uninterrupted): the other program's key and the $operation, key by key" \
    holds_operations "$BEFORE" "$expected/Tavimo.ini" "$operation" --changed "${KEY[@]}"

  # The change made while the tool works on its copy.
  lay_out_run "$live" "$EXE" "$SETTINGS"
  wine "$CHANGER" "$(windows_path "$live/Tavimo.ini")" "${KEY[@]}" \
    "$(windows_path "$live/$COPY")" >"$WORK/$operation-changer.log" 2>&1 &
  HELPER_PID=$!
  local deadline=$((SECONDS + TIMEOUT))
  until grep -qs waiting "$WORK/$operation-changer.log" || ((SECONDS >= deadline)); do
    sleep 0.1
  done
  run_tool "$live" "$operation (changed mid-save)" "$answer1" "$answer2" || true
  # Having held the copy, the other program has written before the tool could save: it is done
  # within moments of the tool's exit, or it never held the copy.
  deadline=$((SECONDS + 5))
  while kill -0 "$HELPER_PID" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -KILL "$HELPER_PID" 2>/dev/null || true
  local status=0
  wait "$HELPER_PID" || status=$?
  HELPER_PID=""
  check "$operation: the other program held the copy and wrote its key ($(tr '\r\n' '  ' \
    <"$WORK/$operation-changer.log"))" [ "$status" = 0 ]
  check "$operation (changed mid-save): the other program's key kept" \
    grep -qx "${KEY[1]}=${KEY[2]}" <(section_lines "$live/Tavimo.ini" "${KEY[0]}")
  check "$operation (changed mid-save): the other program's key and the $operation, byte for byte" \
    cmp -s "$live/Tavimo.ini" "$expected/Tavimo.ini"
  check "$operation (changed mid-save): the other program's key and the $operation, key by key" \
    holds_operations "$BEFORE" "$live/Tavimo.ini" "$operation" --changed "${KEY[@]}"
  check "$operation (changed mid-save): nothing left beside the file" \
    [ "$(find "$live" -mindepth 1 -maxdepth 1 ! -name wine.log -printf '%f\n' | sort |
      tr '\n' ' ')" = "Tavimo.ini TavimoMigration.exe " ]
}

run_case migration Channel_A y n
run_case presets Channel_B n y

finish_checks
