#!/usr/bin/env python3
"""Writes a zip whose bytes depend on the members' contents and names alone.

    reproducible_zip.py <zip> <epoch seconds> <file>=<name in the zip>...

Every member gets the same time (the given epoch, read as UTC), attributes of a file made on
Windows and no extra fields, in the order given.
"""
import sys
import time
import zipfile


def main() -> None:
    zip_path, epoch, *members = sys.argv[1:]
    date_time = time.gmtime(int(epoch))[:6]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for member in members:
            source, name = member.split("=", 1)
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Made on Windows, with the archive attribute: no Unix permission bits. (An attribute
            # of 0 would be replaced with Unix ones by zipfile.)
            info.create_system = 0
            info.external_attr = 0x20
            with open(source, "rb") as file:
                archive.writestr(info, file.read())


if __name__ == "__main__":
    main()
