"""What keeps the Windows executable from running code but its own and Windows', read from its
headers with pefile: the DLLs it imports, the protections it asks Windows for, and the lookup of
SetDefaultDllDirectories. Prints one "ok - …" / "not ok - …" line per check (run by
check_executable.sh, which counts them), and "# headers read" at the end.

    check_hardening.py <TavimoMigration.exe>
"""
import pathlib
import sys

import pefile

from checks import all_passed, check

# KnownDLLs: Windows loads them, and the DLLs they import, only from the system folder, before the
# program's first instruction. Any other import would be searched for in the program's folder.
ALLOWED_IMPORTS = {"ADVAPI32.DLL", "KERNEL32.DLL", "NTDLL.DLL", "USER32.DLL", "MSVCRT.DLL"}
# Vista and 7 without its 2011 update lack it: imported, it would keep the tool from starting there.
LOOKED_UP = b"SetDefaultDllDirectories"
CHARACTERISTICS = pefile.DLL_CHARACTERISTICS


def imported(pe: pefile.PE) -> dict[str, set[bytes]]:
    """Each imported DLL's name, upper case, with the names of the functions taken from it."""
    return {entry.dll.decode().upper(): {function.name for function in entry.imports}
            for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}


def main() -> int:
    path = pathlib.Path(sys.argv[1])
    pe = pefile.PE(str(path))
    imports = imported(pe)
    check(f"imports only KnownDLLs {sorted(ALLOWED_IMPORTS)} (imports {sorted(imports)})",
          set(imports) == ALLOWED_IMPORTS)
    delayed = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    check(f"no delay-loaded imports (has {delayed})", not delayed)

    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for name, why in (("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "ASLR"),
                      ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "DEP"),
                      ("IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE", "terminal-server aware")):
        check(f"{why}: {name} is set", bool(flags & CHARACTERISTICS[name]))
    # Without relocations Windows cannot move the image, whatever the ASLR flag says.
    check("relocations kept (IMAGE_FILE_RELOCS_STRIPPED not set)",
          not pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS[
              "IMAGE_FILE_RELOCS_STRIPPED"])
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    check(f"a base relocation table ({relocations.Size} bytes)", relocations.Size > 0)

    kernel32 = imports.get("KERNEL32.DLL", set())
    check(f"{LOOKED_UP.decode()} named in the file, for GetProcAddress",
          LOOKED_UP + b"\0" in path.read_bytes())
    check(f"{LOOKED_UP.decode()} not imported", LOOKED_UP not in kernel32)
    check("GetProcAddress, SetDllDirectoryW and LoadLibraryExW imported",
          {b"GetProcAddress", b"SetDllDirectoryW", b"LoadLibraryExW"} <= kernel32)
    print("# headers read")
    return 0 if all_passed() else 1


if __name__ == "__main__":
    sys.exit(main())
