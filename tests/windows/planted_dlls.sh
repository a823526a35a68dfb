#!/usr/bin/env bash
# DLL planting under Wine: copies of a DLL that leaves a mark when loaded are put beside the
# executable under the names of DLLs that a run loads by name and that are not KnownDLLs, Wine is
# told to prefer such copies to its own (as Windows does for those names), and the boxes are
# answered Yes/Yes. The tool must run as usual and load none of them. The same sources without the
# restricted DLL search, under the same set-up, must load one: otherwise the set-up has stopped
# showing the attack and the test proves nothing, so it fails.
#
#   bash tests/windows/planted_dlls.sh <TavimoMigration.exe> <UnprotectedTavimoMigration.exe> \
#     <PlantedDll.dll>
#
# The caller has set up tests/windows/wine-prefix.sh. Runs the `wine` found on PATH. Prints one
# "ok - …" / "not ok - …" line per check, then "N passed, M failed"; exits non-zero when one failed.
set -euo pipefail
source "$(dirname "$0")/box-script.sh" planted \
  '<TavimoMigration.exe> <UnprotectedTavimoMigration.exe> <PlantedDll.dll>' "$@"

TOOL="$(realpath "$1")"
CONTROL="$(realpath "$2")"
PLANTED="$(realpath "$3")"

# uxtheme: the common controls load it by name to draw a box (the one the control loads under
# Wine); msimg32 and dwmapi: loaded with it. comctl32 comes from the side-by-side store that the
# manifest names, never from the program's folder. Not version.dll: Wine's own user32 imports it,
# so Wine loads it before the program's first instruction, which Windows' user32 does not.
readonly PLANTED_NAMES=(uxtheme dwmapi msimg32 comctl32)

# run_planted NAME EXE: runs EXE in a folder of its own beside the planted copies and an ASCII
# settings file with one entry in [Channel], answering Yes to every box that appears
# (answer_every_box sets BOXES and EXIT_STATUS). Leaves the folder in $WORK/NAME, with Wine's log of
# loaded DLLs in its wine.log.
run_planted() {
  local dir="$WORK/$1" exe="$2"
  lay_out_run "$dir" "$exe" windows/one-entry.ini "$(basename "$exe")"
  local name
  for name in "${PLANTED_NAMES[@]}"; do cp "$PLANTED" "$dir/$name.dll"; done

  local overrides
  overrides="$(IFS=,; echo "${PLANTED_NAMES[*]}")=n,b"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$overrides" WINEDEBUG=-all,+loaddll \
    start_program "$dir/wine.log" "$dir/$(basename "$exe")"
  answer_every_box y
}

# The marks that planted copies left in FOLDER: "<name>.dll.ran" for each one that was loaded.
marks_in() {
  find "$1" -maxdepth 1 -name '*.ran' -printf '%f\n' | sort | paste -sd ' '
}

# The DLLs that Wine's log shows loaded from FOLDER, the executable aside.
loaded_from() {
  local windows_folder
  windows_folder="$(windows_path "$1")"
  # Wine writes the paths with their backslashes doubled.
  { grep -o 'Loaded L"[^"]*"' "$1/wine.log" || true; } | sed 's/^Loaded L"//; s/"$//; s/\\\\/\\/g' |
    { grep -iF "$windows_folder\\" || true; } | { grep -iv '\.exe$' || true; } |
    sed 's/.*\\//' | sort -u | paste -sd ' '
}

# The settings file holds the migrated entry and the first BS preset: the run did its work.
did_its_work() {
  local text
  text="$(tr -d '\r' <"$1/Tavimo.ini")"
  grep -qxF 'Entry00=1\n101\n786186481\n0\n0\n0\n0\n0\nNHK BS1' <<<"$text" &&
    grep -qxF 'Entry00=1\n101\n786186481\n101\n0\n0\n0\n0\nNHK BS1' <<<"$text"
}

run_planted control "$CONTROL"
control_marks="$(marks_in "$WORK/control")"
control_loaded="$(loaded_from "$WORK/control")"
echo "# control: ${BOXES} boxes, exit status $EXIT_STATUS, marks: ${control_marks:-none}," \
  "loaded from its folder: ${control_loaded:-none}"
check "control without the restricted search loads a planted DLL (${control_marks:-none})" \
  test -n "$control_marks"
# The tool's "none loaded from its folder" below is read from the same log: if its format changed,
# the search would find nothing there too.
check "control: Wine's log shows DLLs loaded from its folder (${control_loaded:-none})" \
  test -n "$control_loaded"

run_planted tool "$TOOL"
tool_marks="$(marks_in "$WORK/tool")"
tool_loaded="$(loaded_from "$WORK/tool")"
echo "# tool: ${BOXES} boxes, exit status $EXIT_STATUS, marks: ${tool_marks:-none}," \
  "loaded from its folder: ${tool_loaded:-none}"
check "tool: both boxes shown and answered" test "$BOXES" = 2
check "tool: exit code 0 (was $EXIT_STATUS)" test "$EXIT_STATUS" = 0
check "tool: migration and presets written" did_its_work "$WORK/tool"
check "tool: no planted DLL ran (${tool_marks:-none})" test -z "$tool_marks"
check "tool: no DLL loaded from its folder (${tool_loaded:-none})" test -z "$tool_loaded"
if [[ -n "$tool_marks$tool_loaded" ]]; then sed 's/^/# wine: /' "$WORK/tool/wine.log"; fi
finish_checks
