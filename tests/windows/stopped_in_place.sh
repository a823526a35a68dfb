#!/usr/bin/env bash
# A run stopped while it wrote over Tavimo.ini in place, as the next run of the Windows executable
# meets it under Wine. No new file fits beside a Tavimo.ini whose path has 259 characters, so the
# tool writes the file over in place, and keeps meanwhile the whole version it writes in the
# temporary folder (%TEMP%\Tavimo.ini.<number>.ini). A stopped run leaves that version and the
# operation's copy there: the next run must remove neither, refuse with a box that names the kept
# version and says that the file may be damaged, and leave the file as it is; where the file is that
# version (the run was stopped once it had written it), the next run goes on and leaves nothing.
#
#   bash tests/windows/stopped_in_place.sh <TavimoMigration.exe> <BoxText.exe>
#
# The caller has set up tests/windows/wine-prefix.sh. Prints one "ok - …" / "not ok - …" line per
# check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" stopped '<TavimoMigration.exe> <BoxText.exe>' "$@"

EXE="$(realpath "$1")"
BOX_TEXT="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
readonly SETTINGS=windows/channel-and-kept-key.ini

# The prefix's temporary folder, where the in-place save makes its copies, and the names a stopped
# run leaves there: the operation's copy, and the kept version, named after the file's path as the
# tool names it (FNV-1a of the path in capitals, as UTF-16 LE).
TEMP_WINDOWS="$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"
TEMP_UNIX="$(winepath -u "$TEMP_WINDOWS" 2>/dev/null)"
TEMP_UNIX="${TEMP_UNIX%/}"
kept_name() {
  python3 -c '
import sys
path = sys.argv[1]
number = 0x811C9DC5
for byte in path.upper().encode("utf-16-le"):
    number = ((number ^ byte) * 0x01000193) & 0xFFFFFFFF
print(f"{path.rsplit(chr(92), 1)[1]}.{number:08X}.ini")' "$1"
}

# A folder whose Tavimo.ini has a path of 259 characters, the longest the profile routines open,
# with the executable beside it under a short name: folders "d" down to where a last one of a few
# characters makes up the length.
folder="$WORK/in-place"
while (($(windows_path "$folder" | wc -m) + 2 + 1 + 2 + 11 <= 259)); do
  folder="$folder/d"
done
pad=$((259 - 11 - $(windows_path "$folder" | wc -m) - 1))
folder="$folder/$(head -c "$pad" /dev/zero | tr '\0' p)"
lay_out_run "$folder" "$EXE" "$SETTINGS" t.exe
FILE="$folder/Tavimo.ini"
check "the settings file's path has 259 characters, one backslash between names" \
  [ "$(windows_path "$FILE" | wc -m)" -eq 259 -a "$(windows_path "$FILE" | grep -c '\\\\')" -eq 0 ]
check "the prefix's temporary folder is found ($TEMP_WINDOWS)" [ -d "$TEMP_UNIX" ]
KEPT_NAME="$(kept_name "$(windows_path "$FILE")")"
KEPT="$TEMP_UNIX/$KEPT_NAME"
KEPT_WINDOWS="${TEMP_WINDOWS%\\}\\$KEPT_NAME"
TEMP_COPY="$TEMP_UNIX/Tavimo.ini.TavimoMigration.tmp"
rm -f "$KEPT" "$TEMP_COPY" "$TEMP_UNIX/Tavimo.ini.TavimoMigration.new"

# tool_leftovers: what of the tool's is in the temporary folder, one name a line.
tool_leftovers() {
  find "$TEMP_UNIX" -maxdepth 1 \( -name 'Tavimo.ini.*' \) -printf '%f\n' | sort
}

# check_error_box OPERATION ID: reads the error box whole, closes it and checks it against the
# sources' texts. Counts it in ERRORS.
check_error_box() {
  local text="$WORK/$CASE.$1.txt"
  ERRORS=$((ERRORS + 1))
  wine "$BOX_TEXT" "$(windows_path "$text")" 2>/dev/null || true
  answer_box "$2" Return || return 1
  check "$CASE: the $1's box says that the file may be damaged and names the kept version" \
    python3 "$HERE/failure_box.py" stopped-in-place "$1" "$text" "$WORK/$CASE.log" \
    "$(windows_path "$FILE")" "$KEPT_WINDOWS"
}

# An undisturbed run saves in place and leaves nothing of its own in the temporary folder: its
# file is the whole version a stopped run would have kept.
cp "$FILE" "$WORK/old.ini"
start_program "$WORK/saved.log" "$folder/t.exe"
answer_questions saved y n || EXIT_STATUS=killed
check "saved: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
check_fails "saved: the file was migrated" cmp -s "$FILE" "$WORK/old.ini"
check "saved: nothing of the tool's left in the temporary folder ($(tool_leftovers | tr '\n' ' '))" \
  [ -z "$(tool_leftovers)" ]
cp "$FILE" "$WORK/new.ini"

# Stopped midway: the new version's first half over the old file. The kept version and the
# operation's copy, both the new version, are in the temporary folder.
half=$(($(stat -c %s "$WORK/new.ini") / 2))
{ head -c "$half" "$WORK/new.ini" && tail -c "+$((half + 1))" "$WORK/old.ini"; } >"$WORK/half.ini"
check_fails "stopped: the half-written file is not the old one" cmp -s "$WORK/half.ini" "$WORK/old.ini"
check_fails "stopped: the half-written file is not the new one" cmp -s "$WORK/half.ini" "$WORK/new.ini"
cp "$WORK/half.ini" "$FILE"
cp "$WORK/new.ini" "$KEPT"
cp "$WORK/new.ini" "$TEMP_COPY"
CASE=stopped
ERRORS=0
WINEDEBUG=+msgbox start_program "$WORK/$CASE.log" "$folder/t.exe"
ON_ERROR=check_error_box answer_questions "$CASE" y n || EXIT_STATUS=killed
check "stopped: exit code 1 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 1 ]
check "stopped: one error box ($ERRORS)" [ "$ERRORS" -eq 1 ]
check "stopped: the file left as the stopped run left it" cmp -s "$FILE" "$WORK/half.ini"
check "stopped: the kept version not removed, nor changed" cmp -s "$KEPT" "$WORK/new.ini"
check "stopped: the operation's copy not removed, nor changed" cmp -s "$TEMP_COPY" "$WORK/new.ini"

# Stopped once the file was written, before the kept version was removed: the save was done, and
# the next run goes on and leaves nothing.
cp "$WORK/new.ini" "$FILE"
start_program "$WORK/done.log" "$folder/t.exe"
answer_questions done y n || EXIT_STATUS=killed
check "done: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
check "done: nothing of the tool's left in the temporary folder ($(tool_leftovers | tr '\n' ' '))" \
  [ -z "$(tool_leftovers)" ]

rm -f "$KEPT" "$TEMP_COPY"
finish_checks
