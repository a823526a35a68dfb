#!/usr/bin/env bash
# The one way the scripts that run the Windows executable lay out a run: a fresh folder holding the
# executable and the settings file it finds beside itself. Sourced by box-script.sh and by
# bench/wine_yes_no.sh; the caller sets WORK, a folder of its own.
#
# A settings file is named by where its bytes come from, so that no script writes one itself:
# - a fixture's path under tests/fixtures/ (windows/one-entry.ini): those bytes exactly, code page,
#   byte-order mark and line ends included;
# - generated:SIZE:ENCODING: what bench/generate_settings.py writes for --size SIZE --encoding
#   ENCODING (the utility's other settings before and after the channel sections), made once per
#   WORK;
# - none: no settings file.

RUN_FOLDER_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# settings_path SETTINGS: prints the path of the file that holds SETTINGS' bytes, to start a run
# from and to compare a file with what it was before. Fails on a fixture that is not there.
settings_path() {
  local size encoding file
  case "$1" in
    generated:*:*)
      IFS=: read -r _ size encoding <<<"$1"
      file="$WORK/settings/generated.$size.$encoding.ini"
      if [[ ! -s "$file" ]]; then
        # Made beside and renamed, so that a generation cut short is never taken for the file.
        mkdir -p "$WORK/settings" &&
          python3 "$RUN_FOLDER_ROOT/bench/generate_settings.py" --size "$size" \
            --encoding "$encoding" --output "$file.part" >&2 &&
          mv "$file.part" "$file" || return 1
      fi
      ;;
    *)
      file="$RUN_FOLDER_ROOT/tests/fixtures/$1"
      if [[ ! -f "$file" ]]; then
        echo "run-folder.sh: no settings file tests/fixtures/$1" >&2
        return 1
      fi
      ;;
  esac
  echo "$file"
}

# put_settings SETTINGS FILE: FILE holds SETTINGS' bytes (settings_path), as before a run.
put_settings() {
  local from
  from="$(settings_path "$1")" || return 1
  cp "$from" "$2"
}

# lay_out_run FOLDER EXE SETTINGS [EXE-NAME]: makes FOLDER, which must not exist yet (a run must
# not find what an earlier one left), copies EXE into it (as EXE-NAME, by default
# TavimoMigration.exe) and puts SETTINGS there as Tavimo.ini (none: no file).
lay_out_run() {
  local folder="$1" exe="$2" settings="$3" exe_name="${4:-TavimoMigration.exe}"
  mkdir -p "$(dirname "$folder")" && mkdir "$folder" && cp "$exe" "$folder/$exe_name" || return 1
  if [[ "$settings" != none ]]; then put_settings "$settings" "$folder/Tavimo.ini"; fi
}
