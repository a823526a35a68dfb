"""What users download, as release.sh leaves it in dist/: the zip's members and their bytes, the
readme's encoding and the texts it quotes, the checksum file. Prints one "ok - …" / "not ok - …"
line per check and a count; exits non-zero when anything failed.

    check_release.py <dist folder> <TavimoMigration.exe as built>
"""
import hashlib
import pathlib
import re
import struct
import sys
import zipfile

from program_texts import ROOT, message_texts, project_version

# Texts of Windows itself that the readme quotes in 「」: the message boxes' buttons, the
# SmartScreen screen, Explorer's menu and file properties.
WINDOWS_TEXTS = {
    "はい(Y)", "いいえ(N)",
    "Windows によって PC が保護されました", "詳細情報", "実行",
    "管理者として実行", "読み取り専用",
    # Regional settings, where the code page for programs without Unicode is chosen.
    "地域", "管理", "システム ロケールの変更", "Unicode 対応ではないプログラムの言語",
    "ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用",
}
CERTUTIL = "certutil -hashfile TavimoMigration.exe SHA256"
# The causes and advice the Windows build can show, each of which the readme must quote: the
# system's codes users meet and the tool's own checks there (the others are the native build's).
WINDOWS_FAILURE_TEXTS = [
    "kFileInUseAdvice", "kAccessDeniedAdvice", "kDiskFullAdvice", "kWriteProtectedAdvice",
    "kPathNotFoundAdvice", "kAdviceForAnyCause", "kNoSystemText", "kFileUnreadable",
    "kFileUnreadableAdvice", "kValueTooLong", "kValueTooLongAdvice", "kPathTooLong",
    "kPathTooLongAdvice", "kOutOfMemory", "kOutOfMemoryAdvice", "kNotRegularFile",
    "kNotRegularFileAdvice", "kCodePageNotJapanese", "kCodePageNotJapaneseAdvice", "kNoCauseGiven",
]
LOCAL_HEADER = struct.Struct("<4s5H3I2H")

results = []


def check(description: str, passed: bool) -> None:
    results.append(passed)
    print(f"{'ok' if passed else 'not ok'} - {description}")


def check_zip(zip_path: pathlib.Path, exe: pathlib.Path) -> dict[str, bytes]:
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        members = {info.filename: archive.read(info) for info in infos}
    names = [info.filename for info in infos]
    check(f"zip holds TavimoMigration.exe and readme.txt (holds {names})",
          names == ["TavimoMigration.exe", "readme.txt"])
    check("zip: no extra fields in the central directory", all(not info.extra for info in infos))
    raw = zip_path.read_bytes()
    local_extra = [LOCAL_HEADER.unpack_from(raw, info.header_offset)[-1] for info in infos]
    check(f"zip: no extra fields in the local headers ({local_extra})", not any(local_extra))
    check("zip: one time for every member", len({info.date_time for info in infos}) == 1)
    check("zip: made on Windows, no Unix permissions",
          all(info.create_system == 0 and info.external_attr >> 16 == 0 for info in infos))
    check("zip: the executable as built", members.get("TavimoMigration.exe") == exe.read_bytes())
    check("zip: release/readme.txt as it is in the sources",
          members.get("readme.txt") == (ROOT / "release" / "readme.txt").read_bytes())
    return members


def check_readme_encoding(readme: bytes) -> None:
    check("readme: UTF-8 byte-order mark", readme.startswith(b"\xef\xbb\xbf"))
    try:
        readme.decode("utf-8")
        valid = True
    except UnicodeDecodeError:
        valid = False
    check("readme: valid UTF-8", valid)
    bare = len(re.findall(rb"\r(?!\n)|(?<!\r)\n", readme))
    check(f"readme: every line ends in CR LF ({bare} bare CR or LF)",
          bare == 0 and readme.endswith(b"\r\n"))


def check_readme_texts(readme: str, exe: bytes) -> None:
    lines = [line.strip() for line in readme.splitlines()]
    texts = message_texts()
    missing = [name for name, text in texts.items() if text.encode("utf-16-le") not in exe]
    check(f"the executable holds the texts read from its sources (lacks {missing})", not missing)
    shown = [texts[name] for name in
             ("kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed", "kBsPresetsFailed")]
    for text in shown:
        for line in text.split("\n"):
            check(f"readme quotes the line {line!r} as the box shows it", line in lines)
    label = texts["kSettingsFileLabel"]
    check(f"readme quotes the error's second line {label!r}",
          sum(line.startswith(label) for line in lines) >= 2)
    program_lines = {line.strip() for text in texts.values() for line in text.split("\n")}
    # A quote may hold one of its own (a name of Windows' within an advice line).
    quotes = set(re.findall("「((?:[^「」]|「[^「」]*」)*)」", readme))
    for name in WINDOWS_FAILURE_TEXTS:
        check(f"readme quotes the failure text {name}", texts[name].strip() in quotes)
    for quote in sorted(quotes):
        check(f"readme quote 「{quote}」 is the program's or Windows' own",
              quote in program_lines or quote in WINDOWS_TEXTS)
    check("readme names the caption", f"「{texts['kCaption']}」" in readme)
    check("readme gives the certutil command", CERTUTIL in lines)


def check_checksums(dist: pathlib.Path, zip_name: str, members: dict[str, bytes]) -> None:
    text = (dist / "SHA256SUMS").read_text(encoding="ascii")
    entries = re.findall(r"^([0-9a-f]{64})  (\S+)$", text, re.MULTILINE)
    check("SHA256SUMS: one line per file, in sha256sum's format",
          len(entries) == len(text.splitlines()) == 2)
    expected = [
        (hashlib.sha256((dist / zip_name).read_bytes()).hexdigest(), zip_name),
        (hashlib.sha256(members.get("TavimoMigration.exe", b"")).hexdigest(),
         "TavimoMigration.exe"),
    ]
    check("SHA256SUMS: the zip's and the executable's checksums", entries == expected)


def main() -> int:
    dist, exe = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    zip_name = f"TavimoMigration-{project_version()}-win32.zip"
    contents = sorted(path.name for path in dist.iterdir())
    check(f"dist holds {zip_name} and SHA256SUMS (holds {contents})",
          contents == sorted([zip_name, "SHA256SUMS"]))
    if zip_name in contents:
        members = check_zip(dist / zip_name, exe)
        if "SHA256SUMS" in contents:
            check_checksums(dist, zip_name, members)
    readme = (ROOT / "release" / "readme.txt").read_bytes()
    check_readme_encoding(readme)
    check_readme_texts(readme.decode("utf-8-sig", errors="replace"), exe.read_bytes())
    print(f"{results.count(True)} passed, {results.count(False)} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
