#!/usr/bin/env bash
# End-to-end test of the Windows executable under Wine: the real message boxes are answered with key
# presses on a private Xvfb, and the settings file beside the executable is checked afterwards.
#
#   bash tests/windows/end_to_end.sh <TavimoMigration.exe> <folder for the screenshots>
#
# The caller has set up tests/windows/wine-prefix.sh (WINEPREFIX, WINEDEBUG, LC_ALL=ja_JP.UTF-8 so
# that Wine's ANSI code page is 932, a display, a running wineserver). Prints one "ok - …" /
# "not ok - …" line per check, then "N passed, M failed"; exits non-zero when anything failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" e2e '<TavimoMigration.exe> <screenshot folder>' "$@"

EXE="$(realpath "$1")"
mkdir -p "$2"
SHOTS="$(realpath "$2")"
echo "# end to end: $EXE"

# --- Settings files ------------------------------------------------------------------------------

# The file the tool finds beside itself (tests/fixtures/windows/end-to-end.cp932.ini): code page
# 932, CR LF, as the utility leaves it. [Channel] holds old entries (one with a sign and a leading
# zero, one with too few fields, names whose code page 932 bytes contain 0x5C), [Channel_A] a stale
# entry and one beyond the twenty the tool rewrites, [Channel_B] an old entry and an Entry12 the
# presets never touch. end-to-end.utf16le.ini is the same text in UTF-16 LE with its byte-order
# mark.
readonly SETTINGS_CP932=windows/end-to-end.cp932.ini

# What Entry00…Entry19 of [Channel_A] must hold after a migration of the fixture ('\n' is the two
# characters backslash and n). Entries the old list lacks are empty.
expected_channel_a() {
  local index
  for index in $(seq -w 0 19); do
    case "$index" in
      00) printf '%s\n' 'Entry00=1\n101\n786186481\n0\n0\n0\n0\n0\nNHK BS1' ;;
      01) printf '%s\n' 'Entry01=3\n27\n0\n0\n0\n0\n0\n0\nStation A' ;;
      03) printf '%s\n' 'Entry03=1\n141\n783696080\n0\n0\n0\n0\n0\nBS日テレ' ;;
      05) printf '%s\n' 'Entry05=9\n8\n0\n0\n0\n0\n0\n0\n' ;;
      07) printf '%s\n' 'Entry07=2\n5\n7\n0\n0\n0\n0\n0\n表示ソフト局' ;;
      19) printf '%s\n' 'Entry19=4\n5\n6\n0\n0\n0\n0\n0\nlast channel' ;;
      *) printf 'Entry%s=\n' "$index" ;;
    esac
  done
}

# The twelve BS channels the tool writes to [Channel_B], as the native end-to-end fixture of a
# missing file answered Yes twice holds them.
expected_channel_b() {
  section_values "$(dirname "$0")/../fixtures/end_to_end/missing.yes-yes.ini" Channel_B
}

# Prints the line of KEY from section_values' output, or fails when the key is missing.
value_line() {
  grep -i -m1 "^$2=" <<<"$1"
}

# has_entries FILE SECTION EXPECTED-LINES: every expected key is present with exactly that value.
# Prints the first difference for the log.
has_entries() {
  local actual expected key found
  actual="$(section_values "$1" "$2")" || { echo "    $1 is not valid code page 932" >&2; return 1; }
  while IFS= read -r expected; do
    key="${expected%%=*}"
    if ! found="$(value_line "$actual" "$key")"; then
      echo "    [$2] $key is missing (want '$expected')" >&2
      return 1
    fi
    if [[ "$found" != "$expected" ]]; then
      echo "    [$2] has '$found', want '$expected'" >&2
      return 1
    fi
  done <<<"$3"
}

# same_section FILE REFERENCE SECTION: SECTION holds the same keys and values in both files.
same_section() {
  local actual reference
  actual="$(section_values "$1" "$3")" || return 1
  reference="$(section_values "$2" "$3")" || return 1
  if [[ "$(sort <<<"$actual")" != "$(sort <<<"$reference")" ]]; then
    diff <(sort <<<"$reference") <(sort <<<"$actual") | sed 's/^/    /' >&2 || true
    return 1
  fi
}

migration_written() { has_entries "$1" Channel_A "$(expected_channel_a)"; }
presets_written() { has_entries "$1" Channel_B "$(expected_channel_b)"; }

# --- Driving the executable ----------------------------------------------------------------------

# yes_no KEY: the word used in the check lines.
yes_no() { if [[ "$1" == y ]]; then echo yes; else echo no; fi; }

# check_question NUMBER ID: the checks of run_case while question NUMBER is shown, before its
# answer. Screenshots are taken in the run named "yes/yes".
check_question() {
  local number="$1" box="$2"
  check "$RUN_NAME: box $number has the caption" [ "$(xdotool getwindowname "$box")" = "$CAPTION" ]
  if [[ "$RUN_NAME" == yes/yes ]]; then
    check "$RUN_NAME: screenshot of box $number, painted" screenshot "$box" "$SHOTS/question$number.png"
  fi
  if ((number == 1)); then
    # Nothing may be written while the first question is open.
    check "$RUN_NAME: file untouched while question 1 is open" \
      cmp -s "$RUN_DIR/Tavimo.ini" "$RUN_DIR/original.ini"
  elif [[ "$RUN_ANSWER1" == y ]]; then
    # The second question comes only after the migration's changes are on disk.
    check "$RUN_NAME: migration written before question 2" migration_written "$RUN_DIR/Tavimo.ini"
  else
    check "$RUN_NAME: file untouched before question 2" \
      cmp -s "$RUN_DIR/Tavimo.ini" "$RUN_DIR/original.ini"
  fi
}

# run_case NAME ANSWER1 ANSWER2 [ARGUMENT...]: one run of the tool in a folder of its own. Leaves the
# resulting file as $WORK/NAME.ini for later comparison. Screenshots are taken in the run named
# "yes/yes". SETTINGS, when given, names the file to start from instead of the code page 932 one.
run_case() {
  local name="$1" answer1="$2" answer2="$3"
  shift 3
  local dir="$WORK/${name//\//-}"
  lay_out_run "$dir" "$EXE" "${SETTINGS:-$SETTINGS_CP932}"
  cp "$dir/Tavimo.ini" "$dir/original.ini"

  # Started from another folder: the tool must find the file beside itself, not in its working folder.
  start_program "$dir/wine.log" "$dir/TavimoMigration.exe" "$@"
  RUN_NAME="$name" RUN_DIR="$dir" RUN_ANSWER1="$answer1" ON_QUESTION=check_question \
    answer_questions "$name" "$answer1" "$answer2" || return 0
  if ((EXIT_STATUS == 0)); then ok "$name: exit code 0"; else not_ok "$name: exit code 0 (was $EXIT_STATUS)"; fi
  check_values "$name" "$answer1" "$answer2" "$dir/Tavimo.ini" "$dir/original.ini"
  cp "$dir/Tavimo.ini" "$WORK/${name//\//-}.ini"
}

# check_values NAME ANSWER1 ANSWER2 FILE ORIGINAL: the file after the run, by values.
check_values() {
  local name="$1" answer1="$2" answer2="$3" file="$4" original="$5"
  if [[ "$answer1" == n && "$answer2" == n ]]; then
    check "$name: file byte-identical" cmp -s "$file" "$original"
  fi
  if [[ "$answer1" == y ]]; then
    check "$name: [Channel_A] Entry00..Entry19 migrated" migration_written "$file"
    check "$name: [Channel_A] Entry20 kept" has_entries "$file" Channel_A \
      'Entry20=7\n7\n7\n7\n0\n0\n0\n0\nbeyond the old list'
  else
    check "$name: [Channel_A] unchanged" same_section "$file" "$original" Channel_A
  fi
  if [[ "$answer2" == y ]]; then
    check "$name: [Channel_B] Entry00..Entry11 hold the presets" presets_written "$file"
  else
    check "$name: [Channel_B] unchanged" same_section "$file" "$original" Channel_B
  fi
  check "$name: [Channel_B] Entry12 kept" has_entries "$file" Channel_B \
    'Entry12=1\n234\n0\n234\n0\n0\n0\n0\nkeep me'
  check "$name: [Channel] unchanged" same_section "$file" "$original" Channel
  check "$name: [General] unchanged" same_section "$file" "$original" General
}

# --- The runs ------------------------------------------------------------------------------------

for answers in "y y" "y n" "n y" "n n"; do
  read -r first second <<<"$answers"
  run_case "$(yes_no "$first")/$(yes_no "$second")" "$first" "$second"
done

# The tool reads no command line: arguments that look like options or a path change nothing.
run_case "arguments yes/no" y n /s --yes -n 'C:\elsewhere\Tavimo.ini'
if [[ -f "$WORK/yes-no.ini" && -f "$WORK/arguments yes-no.ini" ]]; then
  check "arguments yes/no: same file as the plain yes/no run" \
    cmp -s "$WORK/yes-no.ini" "$WORK/arguments yes-no.ini"
else
  not_ok "arguments yes/no: same file as the plain yes/no run (a run did not finish)"
fi

# A UTF-16 LE file is read and written without the system's code page: under code page 1252
# (English) too, the migration and the presets are exact, and the file stays UTF-16.
SETTINGS=windows/end-to-end.utf16le.ini LC_ALL=C.UTF-8 run_case "utf-16 under code page 1252 yes/yes" \
  y y
check "utf-16 under code page 1252: still UTF-16 LE" \
  [ "$(file_encoding "$WORK/utf-16 under code page 1252 yes-yes.ini")" = UTF-16 ]

# That run's set-up is code page 1252: under the same locale, the tool refuses the code page 932
# file with a box that names the code page, read in Wine's trace of the box (WINEDEBUG=+msgbox).
names_code_page_1252() {
  python3 - "$(dirname "$0")" "$1" <<'EOF_PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from failure_box import traced_texts
sys.exit(not any("コード ページ 1252" in text for text in traced_texts(open(sys.argv[2]).read())))
EOF_PYTHON
}
code_page_box() {
  check "code page 1252: the $1's error box names code page 1252" \
    names_code_page_1252 "$WORK/code page.log"
  answer_box "$2" Return
}
lay_out_run "$WORK/code page" "$EXE" "$SETTINGS_CP932"
LC_ALL=C.UTF-8 WINEDEBUG=+msgbox start_program "$WORK/code page.log" \
  "$WORK/code page/TavimoMigration.exe"
ON_ERROR=code_page_box answer_questions "code page 1252" y n || true

finish_checks
