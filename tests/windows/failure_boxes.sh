#!/usr/bin/env bash
# End-to-end test of the failure messages of the Windows executable under Wine: failures the tool
# cannot avoid are caused for real, each error box is read whole (BoxText.exe) and checked against
# the texts of the sources, along with the beginning of it that Wine's trace of the box shows
# (failure_box.py); the exit code, the second question and the untouched file are checked too.
#
#   bash tests/windows/failure_boxes.sh <TavimoMigration.exe> <HoldFile.exe> <BoxText.exe> \
#     <folder for the screenshot>
#
# The caller has set up tests/windows/wine-prefix.sh. Prints one "ok - …" / "not ok - …" line per
# check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" failures \
  '<TavimoMigration.exe> <HoldFile.exe> <BoxText.exe> <screenshot folder>' "$@"

EXE="$(realpath "$1")"
HOLDER="$(realpath "$2")"
BOX_TEXT="$(realpath "$3")"
mkdir -p "$4"
SHOTS="$(realpath "$4")"
HERE="$(cd "$(dirname "$0")" && pwd)"

# The settings file of most cases: code page 932 with CR LF, an entry in [Channel] and one in
# [Channel_B].
readonly SETTINGS=windows/channel-and-kept-key.ini

# run_case CASE FOLDER EXE-NAME ANSWER1 ANSWER2: runs the tool laid out in FOLDER (lay_out_run)
# as EXE-NAME, answers ANSWER1 to the migration and ANSWER2 to the presets, reads every error box,
# and checks them, the exit code and the file (still missing when it was). The caller's LC_ALL, when
# given, picks Wine's code page.
run_case() {
  local name="$1" dir="$2" exe_name="$3" answer1="$4" answer2="$5"
  cp -r "$dir/Tavimo.ini" "$WORK/$name.original" 2>/dev/null || true
  ERRORS=0
  WINEDEBUG=+msgbox start_program "$WORK/$name.log" "$dir/$exe_name"
  CASE="$name" SHOWN_PATH="$(windows_path "$dir/Tavimo.ini")" ON_ERROR=check_error_box \
    answer_questions "$name" "$answer1" "$answer2" || EXIT_STATUS=killed
  check "$name: exit code 1 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 1 ]
  check "$name: $ERRORS error box(es)" [ "$ERRORS" -ge 1 ]
  check "$name: no copy of the file left beside it" [ ! -e "$dir/$COPY" ]
  if [[ -f "$WORK/$name.original" ]]; then
    check "$name: file untouched" cmp -s "$dir/Tavimo.ini" "$WORK/$name.original"
  elif [[ -d "$WORK/$name.original" ]]; then
    check "$name: the folder in the file's place untouched" diff -r "$dir/Tavimo.ini" "$WORK/$name.original"
  else
    check "$name: no file created" [ ! -e "$dir/Tavimo.ini" ]
  fi
}

# check_error_box OPERATION ID: reads the error box of OPERATION in run_case's CASE whole, closes it
# and checks what it says. Counts it in ERRORS.
check_error_box() {
  local operation="$1" error="$2" text="$WORK/$CASE.$1.txt"
  ERRORS=$((ERRORS + 1))
  wine "$BOX_TEXT" "$(windows_path "$text")" 2>/dev/null || true
  if [[ "$CASE" == held && "$operation" == migration ]]; then
    check "$CASE: screenshot of the error box, painted" screenshot "$error" "$SHOTS/failure.png"
  fi
  if [[ "$CASE" == turn-held ]]; then
    echo "# $CASE: the $operation's box came $(($(now_ms) - PRESSED_AT)) ms after the answer"
  fi
  check "$CASE: error box has the caption" [ "$(xdotool getwindowname "$error")" = "$CAPTION" ]
  answer_box "$error" Return || return 1
  check "$CASE: the $operation's box says what failed, why, what to do and where" \
    python3 "$HERE/failure_box.py" "$CASE" "$operation" "$text" "$WORK/$CASE.log" "$SHOWN_PATH"
}

# run_held CASE [FILE]: another program holds FILE of the run's folder (Tavimo.ini unless given;
# made empty when missing) open without sharing it while the tool runs both operations. The
# caller's locale variables, when given, reach Wine.
run_held() {
  local name="$1" held="$WORK/$1/${2:-Tavimo.ini}"
  lay_out_run "$WORK/$name" "$EXE" "$SETTINGS"
  [[ -e "$held" ]] || : >"$held"
  rm -f "$WORK/release"
  wine "$HOLDER" "$(windows_path "$held")" \
    "$(windows_path "$WORK/release")" >"$WORK/$name.holder.log" 2>&1 &
  HELPER_PID=$!
  for _ in $(seq 1 $((TIMEOUT * 10))); do
    grep -q held "$WORK/$name.holder.log" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q held "$WORK/$name.holder.log"; then
    run_case "$name" "$WORK/$name" TavimoMigration.exe y y
  else
    not_ok "$name: the helper holds the file ($(cat "$WORK/$name.holder.log"))"
  fi
  touch "$WORK/release"
  wait "$HELPER_PID" || true
  HELPER_PID=""
}

# The system's reason (error 32) and what to do, for both operations.
run_held held

# A Japanese Windows whose display language is English (Wine: English messages, code page 932):
# the system's text for the code is English there, and the box must not show it.
locale -a 2>/dev/null | grep -qi '^en_US.utf-\?8$' || localedef -i en_US -f UTF-8 en_US.UTF-8
check "held-english: Wine speaks English there (reg.exe's error for a missing key)" \
  env -u LC_ALL LANG=ja_JP.UTF-8 LC_CTYPE=ja_JP.UTF-8 LC_MESSAGES=en_US.UTF-8 LANGUAGE=en_US \
  bash -c 'wine reg query "HKCU\\Software\\TavimoNoSuchKey" 2>&1 | grep -qi "unable to find"'
LC_ALL='' LANG=ja_JP.UTF-8 LC_CTYPE=ja_JP.UTF-8 LC_MESSAGES=en_US.UTF-8 LANGUAGE=en_US \
  run_held held-english

# Another program holds the lock file of the tool's turn (as a copy of the tool that hangs would):
# each operation waits for it the bounded wait (15 s of waits), then says that another copy of the
# tool or another program uses the file, and the file is untouched.
run_held turn-held Tavimo.ini.TavimoMigration.lck

# A value of 70,000 characters fails the migration, named by section and key: past the 65,534 that
# the profile routines can be asked for and still tell a whole value (the settings above with
# Entry07 of that length in [Channel]).
lay_out_run "$WORK/long-value" "$EXE" windows/long-value.ini
run_case long-value "$WORK/long-value" TavimoMigration.exe y n

# The settings file's full path reaches MAX_PATH (260) characters, the executable's (a shorter
# name) does not: both operations fail before anything is read or written.
folder="$WORK/long-path"
while (($(windows_path "$folder" | wc -m) + 11 < 260)); do
  folder="$folder/d"
done
folder="${folder%/d}"
pad=$((260 - 11 - $(windows_path "$folder" | wc -m) - 1))
folder="$folder/$(head -c "$pad" /dev/zero | tr '\0' p)"
lay_out_run "$folder" "$EXE" "$SETTINGS" t.exe
check "long-path: the settings file's path has 260 characters" \
  [ "$(windows_path "$folder/Tavimo.ini" | wc -m)" -eq 260 ]
run_case long-path "$folder" t.exe y y

# A folder named Tavimo.ini, which cannot be opened as a file: named as what it is.
lay_out_run "$WORK/not-a-file" "$EXE" none
mkdir "$WORK/not-a-file/Tavimo.ini"
run_case not-a-file "$WORK/not-a-file" TavimoMigration.exe y n

# A UTF-8 byte-order mark (as Notepad's "UTF-8 (BOM 付き)" saves) and a UTF-16 BE one, which the
# profile routines misread: refused before anything is read or written, with how to save it again.
lay_out_run "$WORK/utf8-bom" "$EXE" windows/utf8-bom.ini
run_case utf8-bom "$WORK/utf8-bom" TavimoMigration.exe y y
lay_out_run "$WORK/utf16be-bom" "$EXE" windows/utf16be-bom.ini
run_case utf16be-bom "$WORK/utf16be-bom" TavimoMigration.exe y n

# Under a code page other than 932 (English: 1252), the profile routines would read and write the
# file's kana and kanji as "?": a code page 932 file, and a missing one that would be created in
# that code page, are refused before anything is read or written (the settings above with a name in
# kanji added to [Channel_B]).
lay_out_run "$WORK/code-page" "$EXE" windows/kanji.cp932.ini
lay_out_run "$WORK/code-page-missing" "$EXE" none
LC_ALL=C.UTF-8 run_case code-page "$WORK/code-page" TavimoMigration.exe y y
LC_ALL=C.UTF-8 run_case code-page-missing "$WORK/code-page-missing" TavimoMigration.exe n y

finish_checks
