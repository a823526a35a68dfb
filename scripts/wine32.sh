#!/usr/bin/env bash
# Runs a command where `wine` runs 32-bit Windows programs, such as the shipped executable:
#
#   bash scripts/wine32.sh COMMAND...
#
# On a machine that runs 32-bit code, that is Debian's 32-bit Wine (wine32:i386), installed here.
# Where the kernel runs no 32-bit code, the 32-bit Wine loader runs under QEMU's user-mode
# emulation instead, in a private mount namespace so that the machine's own Wine is left as it
# is: there, a copy of /usr/lib/wine whose `wine` is a script starting the real 32-bit loader under
# qemu-i386 is mounted over /usr/lib/wine, and plain `wine` runs 32-bit and 64-bit programs alike.
# Set up once under build/wine32/ (about a minute) and re-used; set up again when Debian's Wine
# changes version. COMMAND runs with TAVIMO_WINE32=1 in its environment.
#
# Nothing is installed that changes how the machine runs programs: wine32:i386 would make every
# user's `wine` pick the 32-bit loader, which cannot run here, and a binfmt_misc entry would hand
# every i386 program on the machine to QEMU. Only the 32-bit libraries (libwine:i386) are
# installed; the loader is unpacked from the wine32:i386 package, and QEMU from the qemu-user
# package of the release's backports (Debian's own QEMU 7.2 takes about a minute to start each
# 32-bit Wine process: it cannot give its guests MAP_FIXED_NOREPLACE).
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi
# Already there (a script run through this one calling it again).
if [ "${TAVIMO_WINE32:-}" = 1 ]; then exec "$@"; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/build/wine32"
export TAVIMO_WINE32=1

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

fail() {
  echo "wine32.sh: $*" >&2
  exit 1
}

# Assembles and runs a three-instruction 32-bit program that only exits: binutils can build it
# without any 32-bit library.
host_runs_32_bit_code() {
  local dir status=0
  dir="$(mktemp -d)"
  printf '.globl _start\n_start:\n  movl $1, %%eax\n  xorl %%ebx, %%ebx\n  int $0x80\n' |
    as --32 -o "$dir/exit.o" - && ld -m elf_i386 -o "$dir/exit" "$dir/exit.o" &&
    "$dir/exit" 2>/dev/null || status=$?
  rm -rf "$dir"
  return "$status"
}

add_i386_architecture() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
    "${as_root[@]}" apt-get update -qq
  fi
}

bash "$root/scripts/install-packages.sh" binutils
if host_runs_32_bit_code; then
  add_i386_architecture
  bash "$root/scripts/install-packages.sh" wine wine32:i386 || fail "could not install wine32:i386"
  exec "$@"
fi

# --- Set-up where the kernel runs no 32-bit code --------------------------------------------------

if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
  fail "wine32:i386 is installed, but this machine runs no 32-bit code: its /usr/bin/wine picks" \
    "the 32-bit loader, which cannot start here. Remove it (apt-get remove wine32:i386)."
fi
add_i386_architecture
bash "$root/scripts/install-packages.sh" wine wine64 libwine:i386 util-linux ||
  fail "could not install Wine's 32-bit libraries (libwine:i386)"
wine_version="$(dpkg-query -W -f='${Version}' libwine:amd64)"

# The archive's address and key come from the machine's own sources (deb822), from the entry that
# serves the release itself; the backports suite lives beside it.
archive_entry() {
  local codename="$1"
  awk -v suite="$codename" '
    function flush() {
      if (uri != "" && (" " suites " ") ~ (" " suite " ")) { print uri " " key; found = 1; exit }
      uri = ""; suites = ""; key = ""
    }
    /^[ \t]*$/ { flush(); next }
    tolower($1) == "uris:" { uri = $2 }
    tolower($1) == "suites:" { $1 = ""; suites = $0 }
    tolower($1) == "signed-by:" { key = $2 }
    END { if (!found) flush() }
  ' /etc/apt/sources.list.d/*.sources 2>/dev/null
}

# Downloads qemu-user from backports with an apt state of its own (sources, lists, cache), so the
# machine's apt configuration is not touched, and unpacks it.
fetch_qemu() {
  local codename entry uri key apt_dir
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  entry="$(archive_entry "$codename")"
  [ -n "$entry" ] || fail "no entry for $codename in /etc/apt/sources.list.d/*.sources to take" \
    "the archive's address from"
  read -r uri key <<<"$entry"
  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  echo "deb [arch=amd64${key:+ signed-by=$key}] $uri $codename-backports main" >"$apt_dir/sources.list"
  local apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o "Dir::Cache::archives=$apt_dir/archives"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Architectures=amd64
    -o APT::Sandbox::User=root)  # apt's own download user may not enter build/
  apt-get "${apt_options[@]}" update -qq ||
    fail "could not read $codename-backports from $uri"
  (cd "$cache/download" && apt-get "${apt_options[@]}" download -qq "qemu-user/$codename-backports") ||
    fail "could not download qemu-user from $codename-backports"
  dpkg-deb --fsys-tarfile "$cache"/download/qemu-user_*.deb | tar -C "$cache" -x ./usr/bin/qemu-i386 ||
    fail "the qemu-user package holds no qemu-i386"
}

# The 32-bit loader, unpacked from the wine32:i386 package of the installed Wine's version.
fetch_loader() {
  (cd "$cache/download" && apt-get download -qq -o APT::Sandbox::User=root "wine32:i386=$wine_version") ||
    fail "could not download wine32:i386 $wine_version"
  dpkg-deb --fsys-tarfile "$cache"/download/wine32_*_i386.deb | tar -C "$cache" -x ./usr/lib/wine/wine ||
    fail "the wine32:i386 package holds no loader"
}

set_up() {
  echo "Setting up 32-bit Wine under QEMU in $cache (once)."
  rm -rf "$cache"
  mkdir -p "$cache/download"
  fetch_qemu
  fetch_loader
  local qemu="$cache/usr/bin/qemu-i386"
  "$qemu" --version >/dev/null || fail "$qemu does not run here"
  # What gets mounted over /usr/lib/wine: the machine's files, the 32-bit loader beside them (it
  # finds its libraries, data and the 64-bit loader relative to its own folder) and, in the
  # loader's place, a script that starts it under QEMU under the name Wine knows it by.
  cp -a /usr/lib/wine "$cache/lib-wine"
  mv "$cache/usr/lib/wine/wine" "$cache/lib-wine/wine-i386"
  printf '#!/bin/sh\nexec %q -0 "$0" /usr/lib/wine/wine-i386 "$@"\n' "$qemu" >"$cache/lib-wine/wine"
  chmod 755 "$cache/lib-wine/wine"
  rm -rf "$cache/download" "$cache/usr/lib"
  echo "$wine_version" >"$cache/ready"
}

# One set-up at a time: test scripts may start several of these at once on a fresh clone.
mkdir -p "$root/build"
exec 9>"$root/build/wine32.lock"
flock 9
[ "$(cat "$cache/ready" 2>/dev/null)" = "$wine_version" ] || set_up
exec 9>&-

# A mount namespace needs root. Others get one inside a user namespace where they are root, and
# run COMMAND in a user namespace nested in it where they are themselves again.
unshare=(unshare --mount --propagation private)
as_self=()
if [ "$(id -u)" -ne 0 ]; then
  unshare+=(--user --map-root-user)
  as_self=(unshare --user "--map-user=$(id -u)" "--map-group=$(id -g)")
fi
exec "${unshare[@]}" bash -c 'mount --bind "$1" /usr/lib/wine && shift && exec "$@"' _ \
  "$cache/lib-wine" "${as_self[@]}" "$@"
