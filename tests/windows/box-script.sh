#!/usr/bin/env bash
# The opening of the scripts that drive the Windows executable's message boxes, sourced first:
#
#   source "$(dirname "$0")/box-script.sh" NAME '<FIRST ARGUMENT> <SECOND>' "$@"
#
# Checks the arguments against the usage (one per <…>) and that tests/windows/wine-prefix.sh has
# been started, sets the time limits, sources checks.sh and message-boxes.sh and sets the exit trap
# (end_run) before making WORK, a folder of the script's own (/tmp/tavimo-NAME.XXXXXX); gives the
# scripts that compare a section's lines section_lines.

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
trap end_run EXIT
WORK="$(mktemp -d "/tmp/tavimo-$1.XXXXXX")"

# The lines of SECTION in a code page 932 FILE (header excluded), as they are.
section_lines() {
  awk -v want="[$2]" '
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^\[/ { inside = line == want; next }
    inside && line != "" { print line }' "$1"
}
