#!/usr/bin/env bash
# The opening of the scripts that drive the Windows executable's message boxes, sourced first:
#
#   source "$(dirname "$0")/box-script.sh" NAME '<FIRST ARGUMENT> <SECOND>' "$@"
#
# Checks the arguments against the usage (one per <…>) and that tests/windows/wine-prefix.sh has
# been started, sets the time limits, sources checks.sh, message-boxes.sh and run-folder.sh and sets
# the exit trap (end_run) before making WORK, a folder of the script's own (/tmp/tavimo-NAME.XXXXXX)
# and WORK_WINDOWS, its Windows name. Gives the scripts the one way to lay out a run (lay_out_run,
# put_settings, settings_path), COPY, windows_path, the reader of a settings file's sections
# (section_lines, section_values) and the judge of a saved file's content (holds_operations).

box_usage="$2"
box_arguments="${box_usage//[^<]/}"
if (($# - 2 != ${#box_arguments})); then
  echo "usage: $0${box_usage:+ $box_usage}" >&2
  exit 2
fi
: "${WINEPREFIX:?source tests/windows/wine-prefix.sh and run start_wine_prefix first}"

readonly CAPTION='Tavimo チャンネル情報移行ツール'
readonly TIMEOUT=30     # seconds for any one wait: a box to appear, the tool to exit
readonly KEY_TIMEOUT=10 # seconds for an answered box to go away

WORK=""
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/message-boxes.sh"
source "$(dirname "${BASH_SOURCE[0]}")/run-folder.sh"
trap end_run EXIT
WORK="$(mktemp -d "/tmp/tavimo-$1.XXXXXX")"

# The name of the copy an operation works on, beside the file.
readonly COPY=Tavimo.ini.TavimoMigration.tmp

# The Windows name of a path under WORK. winepath is asked only for WORK's own: the 32-bit one ends
# a name of MAX_PATH characters with a stray character.
WORK_WINDOWS="$(winepath -w "$WORK" 2>/dev/null)"
windows_path() {
  local relative="${1#"$WORK"}"
  printf '%s%s' "$WORK_WINDOWS" "${relative//\//\\}"
}

# UTF-16 for a file that starts with the UTF-16 LE byte-order mark, CP932 otherwise: how the
# profile routines tell them apart.
file_encoding() {
  if [[ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" == fffe ]]; then echo UTF-16; else echo CP932; fi
}

# holds_operations ORIGINAL SAVED OPERATION... [--changed SECTION KEY VALUE]...: SAVED holds, key
# by key, what each OPERATION (migration, presets) must make of ORIGINAL, worked out apart from the
# tool (check_saved_file.py, migration_rule.py), with another program's key where given, and every
# other key and section as ORIGINAL held them. Prints each difference and what was compared.
holds_operations() { python3 "$BOXES_HERE/check_saved_file.py" "$@"; }

# The one reader of a settings file's section (FILE in code page 932 or UTF-16 LE), which finds the
# section as the profile routines do (its name without regard to case or the spaces around it).
# section_lines FILE SECTION: the section's lines as they are (its header and empty lines left out).
# section_values FILE SECTION: its keys as "key=value" lines, read the way the profile routines read
# them (spaces around names and values dropped, the first key of a name wins). Wine rewrites whole
# files, so such values are compared where bytes cannot be. Both fail when FILE cannot be decoded.
section_lines() { section_of lines "$@"; }
section_values() { section_of values "$@"; }
section_of() {
  local text
  text="$(iconv -f "$(file_encoding "$2")" -t UTF-8 "$2")" || return 1
  awk -v want="$3" -v mode="$1" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    { sub(/\r$/, "") }
    /^[ \t]*\[/ {
      name = $0; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
      inside = tolower(trim(name)) == tolower(want)
      next
    }
    !inside { next }
    mode == "lines" && $0 != "" { print }
    mode == "values" && index($0, "=") {
      key = trim(substr($0, 1, index($0, "=") - 1))
      if (!(tolower(key) in seen)) {
        seen[tolower(key)] = 1
        print key "=" trim(substr($0, index($0, "=") + 1))
      }
    }' <<<"$text"
}
