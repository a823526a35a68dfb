#!/usr/bin/env bash
# What the Windows executable does when it does not hold what it works on: its working copy taken
# away or emptied the moment it appears, and a Tavimo.ini that is a symbolic link.
#
#   bash tests/windows/hostile_copy.sh <TavimoMigration.exe> <TakeCopy.exe> <BoxText.exe>
#
# - The copy (Tavimo.ini.TavimoMigration.tmp) removed, then emptied, by another program
#   (TakeCopy.exe) the moment it appears, on a 200 KB code page 932 file answered Yes/No: the tool
#   must either show one error box that says another program changed or removed its temporary file,
#   exit with 1 and leave Tavimo.ini byte for byte as it was, or save exactly what an undisturbed run
#   saves, both questions asked and exit code 0; nothing may be left beside the file either way.
#   What is saved, by the undisturbed run too, must hold the migration that the file before gives,
#   worked out apart from the tool, and every other key as before (holds_operations). The box's
#   words and the second question's are the sources' own (program_texts.py).
#   The helper must have done its deed.
# - Tavimo.ini a symbolic link to a file in another folder (a synced folder): answered Yes/No, the
#   link stays a link to the same target and the target holds what an undisturbed run saves, with
#   nothing left beside the link or the target.
#
# The caller has set up tests/windows/wine-prefix.sh. Prints one "ok - …" / "not ok - …" line per
# check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" hostile \
  '<TavimoMigration.exe> <TakeCopy.exe> <BoxText.exe>' "$@"

EXE="$(realpath "$1")"
TAKER="$(realpath "$2")"
BOX_TEXT="$(realpath "$3")"
# The words expected, from their one home (program_texts.py): the error box's line of the failed
# operation and its cause, and the second question.
program_text() { python3 "$(dirname "$0")/program_texts.py" "$1"; }
FAILED_LINE="$(program_text kMigrationFailed)"
CHANGED_CAUSE="$(program_text kCauseLabel)$(program_text kTemporaryFileChanged)"
CHANGED_CAUSE+="$(program_text kFileUnchanged)"
BS_QUESTION="$(program_text kBsPresetsQuestion)"
readonly FAILED_LINE CHANGED_CAUSE BS_QUESTION
readonly SETTINGS=generated:200000:cp932
BEFORE="$(settings_path "$SETTINGS")"

# run_yes_no DIR NAME: runs the tool laid out in DIR (lay_out_run) and answers Yes, then No. Sets
# BOX_WORDS to the text of an error box shown between them ("" when none), ASKED_TWICE to yes when
# the second question came, and EXIT_STATUS. A box that does not take its answer is a failed check.
run_yes_no() {
  local dir="$1" name="$2" box shown=() words
  BOX_WORDS=""
  ASKED_TWICE=no
  EXIT_STATUS="none: the run was given up"
  start_program "$dir/wine.log" "$dir/TavimoMigration.exe"
  box="$FIRST_BOX"
  if [[ -z "$box" ]] || ! answer_box "$box" y; then
    give_up "$name: the first question was asked and answered"
    return 1
  fi
  shown+=("$box")
  while box="$(wait_for_box "$PROGRAM_PID" "${shown[@]}")"; do
    shown+=("$box")
    rm -f "$WORK/box.txt"
    wine "$BOX_TEXT" "$(windows_path "$WORK/box.txt")" >/dev/null 2>&1 || true
    words="$(cat "$WORK/box.txt" 2>/dev/null || true)"
    if [[ "$words" == "$BS_QUESTION" ]]; then
      ASKED_TWICE=yes
      answer_box "$box" n || not_ok "$name: the second question took the answer 'n'"
    else
      BOX_WORDS+="${words:-(unreadable box)}"
      answer_box "$box" Return || not_ok "$name: the box '${words:-(unreadable)}' took Return"
    fi
  done
  wait_for_exit || EXIT_STATUS=killed
}

# box_has_lines LINE...: the error boxes' text (BOX_WORDS) has each LINE as a whole line.
box_has_lines() {
  local line
  for line in "$@"; do grep -qxF "$line" <<<"$BOX_WORDS" || return 1; done
}

# The expected file: an undisturbed run.
lay_out_run "$WORK/expected" "$EXE" "$SETTINGS"
run_yes_no "$WORK/expected" "undisturbed" || true
check "undisturbed: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
check "undisturbed: the second question was asked" [ "$ASKED_TWICE" = yes ]
check "undisturbed: the migration saved" \
  bash -c '! cmp -s "$1" "$2"' _ "$WORK/expected/Tavimo.ini" "$BEFORE"
check "undisturbed: the migration, every other key as before" \
  holds_operations "$BEFORE" "$WORK/expected/Tavimo.ini" migration

for deed in remove empty; do
  dir="$WORK/$deed"
  what="copy removed"
  [[ "$deed" == empty ]] && what="copy emptied"
  lay_out_run "$dir" "$EXE" "$SETTINGS"
  wine "$TAKER" "$(windows_path "$dir/$COPY")" "$deed" >"$WORK/$deed.log" 2>&1 &
  HELPER_PID=$!
  deadline=$((SECONDS + TIMEOUT))
  until grep -qs waiting "$WORK/$deed.log" || ((SECONDS >= deadline)); do sleep 0.1; done
  run_yes_no "$dir" "$what" || true
  deadline=$((SECONDS + 5))
  while kill -0 "$HELPER_PID" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -KILL "$HELPER_PID" 2>/dev/null || true
  status=0
  wait "$HELPER_PID" || status=$?
  HELPER_PID=""
  check "$what: the other program did it ($(tr '\r\n' '  ' <"$WORK/$deed.log"))" \
    [ "$status" = 0 ]
  if cmp -s "$dir/Tavimo.ini" "$BEFORE"; then
    echo "# $what: the file as it was; box: $(tr '\n' '|' <<<"$BOX_WORDS")"
    check "$what: one error box: the migration failed, the copy changed, the file unchanged" \
      box_has_lines "$FAILED_LINE" "$CHANGED_CAUSE"
    check "$what: exit code 1 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 1 ]
  else
    echo "# $what: saved"
    check "$what: what an undisturbed run saves, byte for byte" \
      cmp -s "$dir/Tavimo.ini" "$WORK/expected/Tavimo.ini"
    check "$what: the migration, every other key as before" \
      holds_operations "$BEFORE" "$dir/Tavimo.ini" migration
    check "$what: no error box ($BOX_WORDS)" [ -z "$BOX_WORDS" ]
    check "$what: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
    check "$what: the second question was asked" [ "$ASKED_TWICE" = yes ]
  fi
  check "$what: nothing left beside the file" \
    [ "$(find "$dir" -mindepth 1 -maxdepth 1 ! -name wine.log -printf '%f\n' |
      sort | tr '\n' ' ')" = "Tavimo.ini TavimoMigration.exe " ]
done

# A symbolic link named Tavimo.ini, its target in another folder, which holds nothing else.
lay_out_run "$WORK/link" "$EXE" none
mkdir "$WORK/synced"
put_settings "$SETTINGS" "$WORK/synced/Tavimo.ini"
ln -s "$WORK/synced/Tavimo.ini" "$WORK/link/Tavimo.ini"
run_yes_no "$WORK/link" "link" || true
check "link: exit code 0 (was $EXIT_STATUS)" [ "$EXIT_STATUS" = 0 ]
check "link: no error box ($BOX_WORDS)" [ -z "$BOX_WORDS" ]
check "link: the second question was asked" [ "$ASKED_TWICE" = yes ]
check "link: Tavimo.ini is still a symbolic link" [ -L "$WORK/link/Tavimo.ini" ]
check "link: to the same target" \
  [ "$(readlink "$WORK/link/Tavimo.ini")" = "$WORK/synced/Tavimo.ini" ]
check "link: the target holds what an undisturbed run saves, byte for byte" \
  cmp -s "$WORK/synced/Tavimo.ini" "$WORK/expected/Tavimo.ini"
check "link: the target holds the migration, every other key as before" \
  holds_operations "$BEFORE" "$WORK/synced/Tavimo.ini" migration
check "link: nothing left beside the link" \
  [ "$(find "$WORK/link" -mindepth 1 -maxdepth 1 ! -name wine.log -printf '%f\n' | sort |
    tr '\n' ' ')" = "Tavimo.ini TavimoMigration.exe " ]
check "link: nothing left beside the target" \
  [ "$(find "$WORK/synced" -mindepth 1 -printf '%f\n' | tr '\n' ' ')" = "Tavimo.ini " ]

finish_checks
