#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the release zip: the parts of the toolchain that the
executable links in statically, each with the files it comes from, its Debian package and version
and its license, then the Debian copyright files of those packages in full, as installed here.

    third_party_notices.py <output file>

tests/windows/check_release.py compares PARTS with what the linker really took (its map file):
a library linked in that no part names fails the release checks. UTF-8 with a byte-order mark and
CR LF line ends, as Notepad on every Windows shows it.
"""
import os
import subprocess
import sys
from typing import NamedTuple


class Part(NamedTuple):
    name: str
    package: str
    files: tuple[str, ...]
    license: str


GCC_LICENSE = ("GNU General Public License, version 3 or later, with the GCC Runtime Library "
               "Exception, version 3.1")
PARTS = [
    Part("mingw-w64 runtime (start-up code, C runtime, import libraries)", "mingw-w64-i686-dev",
         ("crt2u.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a", "libkernel32.a",
          "libuser32.a", "libadvapi32.a", "libntdll.a"),
         "Zope Public License 2.1; some files public domain or under the permissive licenses "
         "the copyright file names"),
    Part("winpthreads (POSIX threads for the C++ runtime)", "mingw-w64-i686-dev",
         ("libpthread.a",),
         "MIT (expat); pthread.h under a BSD 3-clause license (Lockless Inc.)"),
    Part("GCC runtime: libgcc", "gcc-mingw-w64-i686-posix",
         ("crtbegin.o", "crtend.o", "libgcc.a", "libgcc_eh.a"), GCC_LICENSE),
    Part("GCC runtime: libstdc++", "g++-mingw-w64-i686-posix", ("libstdc++.a",), GCC_LICENSE),
]

HEADER = """\
Third-party notices for TavimoMigration.exe
===========================================

TavimoMigration.exe is the TavimoMigration Project's work under the MIT License (LICENSE.txt).
It is built with the mingw-w64 cross-compilers of Debian, and links in, statically, the parts
below. Each names the files it is linked in from, the Debian package that provides them and the
license. The Debian copyright files of those packages follow in full.
"""


def package_version(package: str) -> str:
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def copyright_file(package: str) -> str:
    # Several packages of one source share their copyright file through a symbolic link.
    return os.path.realpath(f"/usr/share/doc/{package}/copyright")


def notices() -> str:
    lines = [HEADER]
    for part in PARTS:
        lines += [f"{part.name}",
                  f"  Debian package: {part.package} {package_version(part.package)}",
                  f"  Linked in from: {' '.join(part.files)}",
                  f"  License: {part.license}", ""]
    packages_of: dict[str, list[str]] = {}
    for part in PARTS:
        packages = packages_of.setdefault(copyright_file(part.package), [])
        if part.package not in packages:
            packages.append(part.package)
    for path, packages in packages_of.items():
        title = f"Debian copyright file of {', '.join(packages)}"
        with open(path, encoding="utf-8") as file:
            text = file.read()
        lines += ["", title, "=" * len(title), "", text.rstrip("\n"), ""]
    return "\n".join(lines)


def main() -> None:
    with open(sys.argv[1], "w", encoding="utf-8-sig", newline="\r\n") as file:
        file.write(notices())


if __name__ == "__main__":
    main()
