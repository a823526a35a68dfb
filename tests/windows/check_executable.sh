#!/usr/bin/env bash
# What the shipped executable must be, read from its headers: a 32-bit GUI program that imports
# only Windows' own DLLs (everything else linked in statically) and asks for no elevation, so that
# Windows' file virtualization applies to it as to the 32-bit utility it serves. It stays under
# 265 KB (199,168 bytes before the VirtualStore lookup and the code-page check took about 5 KB,
# the save by a new file renamed over the old one, with its VirtualStore plan, about 15 KB, the
# words for every cause, their advice by cause and the class of each code about 5 KB, the save's
# table of calls, its verified copy, links, elevation and leftovers about 8 KB: 237,056 bytes; an
# elevated run's desktop user, the utility's compatibility setting, the owner carried and the
# links' own words about 10 KB: 250,880 bytes; the turn's lock file, the rename with POSIX
# semantics and its cheap change check, the clock-bound waits and an in-place save's kept version
# about 7 KB: 257,536 bytes): a larger one means some part of the C++ or C
# runtime was linked in that it does not need.
# Its resources, the manifest and the version information, are read back with Debian's pefile
# (check_resources.py), and so are the headers that keep DLLs other than Windows' own out of it and
# ask Windows for its protections (check_hardening.py).
set -euo pipefail
export LC_ALL=C  # objdump speaks the locale's language; the checks read its English
exe="$1"
source "$(dirname "$0")/checks.sh"

readonly size_limit=265000
headers="$(i686-w64-mingw32-objdump -p "$exe")"
size="$(stat -c %s "$exe")"
echo "# $size bytes"
check "under $size_limit bytes" test "$size" -lt "$size_limit"
check "32-bit x86" grep -q 'file format pei-i386' <<<"$headers"
check "GUI subsystem, no console" grep -q 'Subsystem.*(Windows GUI)' <<<"$headers"
check "no elevation request" bash -c '! grep -aq requestedExecutionLevel "$1"' _ "$exe"
# stripped: objdump must have read the symbol table (its failure is not "no symbols").
stripped() {
  local symbols
  symbols="$(i686-w64-mingw32-objdump -t "$1")" && grep -q '^SYMBOL TABLE:' <<<"$symbols" &&
    ! grep -q main_win32 <<<"$symbols"
}
check "stripped" stripped "$exe"
# Debian's interpreter: python3-pefile is installed for it, whatever python3 comes first on PATH.
# pefile_checks SCRIPT LAST-LINE: the script's checks, counted here; LAST-LINE tells that it read
# everything (a failed check alone makes it exit with 1).
pefile_checks() {
  local read_all=0 line
  while IFS= read -r line; do
    echo "$line"
    case "$line" in
      "ok - "*) passed=$((passed + 1)) ;;
      "not ok - "*) failed=$((failed + 1)) ;;
      "$2") read_all=1 ;;
    esac
  done < <(/usr/bin/python3 "$(dirname "$0")/$1" "$exe" 2>&1)
  check "$1 read everything" test "$read_all" = 1
}
pefile_checks check_resources.py "# resources read"
# Imports, ASLR, DEP, terminal-server awareness and the lookup of SetDefaultDllDirectories.
pefile_checks check_hardening.py "# headers read"
finish_checks
