#!/usr/bin/env bash
# Chooses the Windows build that Wine can run on this machine and installs Wine for it: sourced by
# the scripts that run the Windows executable. Sets TAVIMO_WINDOWS_PRESET.
#
# What is shipped is the 32-bit executable, and Wine runs it wherever the kernel runs 32-bit code.
# Some hosts run 64-bit code only (IA-32 emulation off): there the tests run the same sources built
# as a 64-bit program under 64-bit Wine, and the shipped executable is still built and its headers
# checked.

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

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
bash scripts/install-packages.sh binutils
if host_runs_32_bit_code; then
  TAVIMO_WINDOWS_PRESET=windows
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  bash scripts/install-packages.sh wine wine32:i386
else
  TAVIMO_WINDOWS_PRESET=windows-x64
  echo "This machine runs no 32-bit code: Wine runs the 64-bit build of the same sources."
  # Debian's wine command prefers the 32-bit loader whenever it is installed, even where it cannot run.
  if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed'; then
    echo "Removing wine32:i386, which cannot run here and would shadow the 64-bit loader."
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq wine32:i386
  fi
  bash scripts/install-packages.sh wine wine64 g++-mingw-w64-x86-64
fi
export TAVIMO_WINDOWS_PRESET
