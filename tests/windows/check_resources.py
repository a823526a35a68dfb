"""The resources of the Windows executable, read back from the built file: its process manifest and
its version information. Prints one "ok - …" / "not ok - …" line per check (run by
check_executable.sh, which counts them), and "# resources read" at the end.

    check_resources.py <TavimoMigration.exe>
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from checks import all_passed, check
from program_texts import message_texts, project_version

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
DPI_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
DPI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
# Each turns off what the tool relies on, even named in a comment (a requested execution level
# ends file virtualization; a UTF-8 active code page rewrites code page 932 files as UTF-8).
FORBIDDEN_IN_MANIFEST = ("requestedExecutionLevel", "activeCodePage", "longPathAware")
# Words that make Windows take a 32-bit program for a setup program and elevate it.
SETUP_WORDS = re.compile("install|setup|update|patch", re.IGNORECASE)


def resources_of_type(pe: pefile.PE, type_id: int) -> list[tuple[int, int, bytes]]:
    """(id, language, data) of every resource of one type."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for resource_type in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if resource_type.id != type_id:
            continue
        for entry in resource_type.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found.append((entry.id, language.id,
                              pe.get_data(data.OffsetToData, data.Size)))
    return found


def check_manifest(pe: pefile.PE, version: str, architecture: str) -> None:
    manifests = resources_of_type(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
    check("one manifest, the process manifest (type 24, id 1)",
          [entry_id for entry_id, _, _ in manifests] == [1])
    if not manifests:
        return
    text = manifests[0][2]
    for word in FORBIDDEN_IN_MANIFEST:
        check(f"manifest never names {word}", word.lower().encode() not in text.lower())
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        check(f"manifest is well-formed XML ({error})", False)
        return
    check("manifest is well-formed XML", root.tag == f"{ASM_V1}assembly")

    identity = root.find(f"{ASM_V1}assemblyIdentity")
    check(f"manifest identity: version {version}, {architecture}",
          identity is not None and identity.get("version") == version
          and identity.get("processorArchitecture") == architecture
          and identity.get("type") == "win32" and identity.get("name") == "TavimoMigration")

    controls = [
        element.attrib
        for element in root.iterfind(f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/"
                                     f"{ASM_V1}assemblyIdentity")
    ]
    check(f"depends on Common Controls 6.0.0.0 ({architecture})", controls == [{
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": architecture,
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    }])

    supported = [
        element.get("Id")
        for element in root.iterfind(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                     f"{COMPATIBILITY}supportedOS")
    ]
    check("supports Vista, 7, 8, 8.1, 10 and 11",
          sorted(supported) == sorted(SUPPORTED_OS))

    settings = f"{ASM_V3}application/{ASM_V3}windowsSettings/"
    dpi_aware = root.findtext(f"{settings}{DPI_2005}dpiAware")
    dpi_awareness = root.findtext(f"{settings}{DPI_2016}dpiAwareness")
    check(f"dpiAware true/pm (is {dpi_aware!r})", dpi_aware == "true/pm")
    check(f"dpiAwareness PerMonitorV2, PerMonitor (is {dpi_awareness!r})",
          dpi_awareness == "PerMonitorV2, PerMonitor")


def check_version_information(pe: pefile.PE, path: pathlib.Path, version: str) -> None:
    strings = {}
    translations = []
    tables = []
    for file_info in pe.FileInfo[0] if hasattr(pe, "FileInfo") else []:
        if file_info.Key == b"StringFileInfo":
            for table in file_info.StringTable:
                tables.append(table.LangID.decode())
                strings.update({key.decode(): value.decode()
                                for key, value in table.entries.items()})
        elif file_info.Key == b"VarFileInfo":
            for var in file_info.Var:
                translations.append(var.entry.get(b"Translation"))
    check(f"one string table, 041104B0 (are {tables})", tables == ["041104B0"])
    check(f"Translation 0x0411, 1200 (is {translations})", translations == ["0x0411 0x04b0"])
    languages = [language for _, language, _ in
                 resources_of_type(pe, pefile.RESOURCE_TYPE["RT_VERSION"])]
    check(f"version resource in Japanese (is {languages})", languages == [0x0411])

    caption = message_texts()["kCaption"]
    expected = {
        "FileDescription": caption,
        "ProductName": caption,
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": "TavimoMigration.exe",
        "InternalName": "TavimoMigration",
    }
    for key, value in expected.items():
        check(f"{key} is {value!r} (is {strings.get(key)!r})", strings.get(key) == value)
    for key in ("CompanyName", "LegalCopyright"):
        check(f"{key} is set", bool(strings.get(key, "").strip()))

    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    numbers = [int(part) for part in version.split(".")]
    packed = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
    check(f"numeric file and product version {version}",
          fixed is not None
          and (fixed.FileVersionMS, fixed.FileVersionLS) == packed
          and (fixed.ProductVersionMS, fixed.ProductVersionLS) == packed)

    named = [path.name] + list(strings.values())
    setup_like = [text for text in named if SETUP_WORDS.search(text)]
    check(f"no setup word in the file name or version strings {setup_like}", not setup_like)


def main() -> int:
    path = pathlib.Path(sys.argv[1])
    pe = pefile.PE(str(path))
    version = project_version() + ".0"
    machine = pe.FILE_HEADER.Machine
    architecture = {pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]: "x86",
                    pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]: "amd64"}[machine]
    check_manifest(pe, version, architecture)
    check_version_information(pe, path, version)
    print("# resources read")
    return 0 if all_passed() else 1


if __name__ == "__main__":
    sys.exit(main())
