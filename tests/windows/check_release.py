"""What users download, as release.sh leaves it in dist/: the zip's members and their bytes, the
readme's encoding and the texts it quotes, the license, the third-party notices against what the
linker took (its map file), the checksum file. Prints one "ok - …" / "not ok - …" line per check
and a count; exits non-zero when anything failed.

    check_release.py <dist folder> <TavimoMigration.exe as built> <its link map>
"""
import datetime
import hashlib
import os
import pathlib
import re
import struct
import subprocess
import sys
import zipfile

from checks import all_passed, check, results
from program_texts import ROOT, message_texts, project_version, version_date
from readme_layout import WIDTH, columns, joined_quotes, layout_faults

sys.path.insert(0, str(ROOT / "scripts"))
from release_readme import NOT_NAMED, fill  # noqa: E402

# Texts of Windows itself that the readme quotes in 「」: the message boxes' buttons, the
# SmartScreen screen, Windows 7's security warning, Explorer's menu and file properties.
WINDOWS_TEXTS = {
    "はい(Y)", "いいえ(N)",
    "Windows によって PC が保護されました", "詳細情報", "実行",
    "開いているファイル - セキュリティの警告", "不明な発行元", "キャンセル",
    "管理者として実行", "読み取り専用", "詳細", "すべて展開", "プロパティ", "セキュリティ",
    "ファイルの場所を開く", "詳細設定", "内容を暗号化してデータをセキュリティで保護する",
    "互換性", "管理者としてこのプログラムを実行する", "システムの詳細設定", "環境変数",
    # Explorer's name and type for Tavimo.ini when extensions are hidden.
    "Tavimo", "構成設定",
    # Regional settings, where the code page for programs without Unicode is chosen.
    "地域", "管理", "システム ロケールの変更", "日本語 (日本)", "OK",
    "Unicode 対応ではないプログラムの言語",
    "ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用",
    # Notepad's menu item, its encoding box and the encodings it saves in (UTF-16 LE is "Unicode"
    # before 1903).
    "名前を付けて保存", "エンコード", "ANSI", "UTF-16 LE", "Unicode",
}
# The sections users look for in a small tool's readme: what to do first, then the contents, the
# reference, and the history last.
QUICK_START = "■ すぐに使うには"
CONTENTS = "■ 目次"
HISTORY = "■ 更新履歴"
SECTIONS = [QUICK_START, CONTENTS, "■ はじめに", "■ このツールの働き", "■ 配布ファイルの内容",
            "■ 動作環境", "■ バックアップと元に戻し方", "■ エラーが表示されたとき",
            "■ エラーの原因と対処", "■ 削除のしかた", "■ バージョン", "■ 作者と配布場所",
            "■ 問題や質問のお知らせ先", "■ 免責事項", "■ 技術的な情報", HISTORY]
# What the quick start's five steps hold, in their order: the backup, 「すべて展開」, the exe beside
# Tavimo.ini and how to find that folder (and Tavimo.ini as Explorer may name it), the run, what
# success looks like.
QUICK_STEPS = [("バックアップ",), ("「すべて展開」",),
               ("Tavimo.ini があるフォルダー", "「ファイルの場所を開く」", "「Tavimo」", "「構成設定」"),
               ("ダブルクリック",), ("何も表示されずに終わります",)]
# Paragraphs that break a word or end a line early, each as an earlier readme had it: the layout
# check must find a fault in every one.
BADLY_BROKEN = [
    "（Program Files (x86)\\Tavimo の部分は、Tavimo を置いたフォルダーに合わせて読み\n"
    "替えてください。",
    "替えてください。エクスプローラーのアドレス欄にこのとおり入力すると、そのフォル\n"
    "ダーが開きます。",
    "あります）。下の方法でファイルを確かめてから、「詳細情報」を押し、「実行」を押し\n"
    "てください。",
    "止められることがあります。SmartScreen と違って「実行」のボタンはなく、その\n"
    "まま実行する方法はありません。",
    "    いるとき（コード ページ 65001）は、印を外します。Tavimo をロケールを切り\n"
    "    替えるツールで起動しているときは、このツールも同じように起動します。",
    "    4行目に表示された Tavimo.ini をメモ帳で開き、表示された値を短くするか消し\n"
    "    ます。この操作では\n"
    "    何も書き込まれていません。",
    "    ます。この操作では\n"
    "    何も書き込まれていません。",
    # A number parted from its unit.
    "    文字コードを「ANSI」か「UTF-16 LE」にして、同じ名前で保存します。2019 年 5\n"
    "    月の更新（バージョン 1903）より前の Windows 10 と、それより古い Windows の",
]
CERTUTIL = "certutil -hashfile TavimoMigration.exe SHA256"
# The program's texts that the readme need not quote: the questions and operations' lines and the
# label, checked line by line; those only the native build shows.
NOT_QUOTED = {
    "kCaption", "kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed", "kBsPresetsFailed",
    "kSettingsFileLabel",
    "kAfterHalfUnit", "kSectionLabel", "kAfterHalfUnitAdvice", "kSectionTooLarge", "kSectionTooLargeAdvice",
    "kValueNotStorable", "kValueNotStorableAdvice", "kNotAFile",
}
# Words of each license's own text (spaces as one), by a name the notices' table gives it.
LICENSE_TEXTS = [
    ("Zope Public License 2.1", "Redistributions in binary form must reproduce the accompanying "
                                "copyright notice, this list of conditions, and the following "
                                "disclaimer"),
    ("MIT (expat)", "Permission is hereby granted, free of charge, to any person obtaining a copy "
                    "of this software"),
    ("BSD 3-clause", "Redistributions in binary form must reproduce the above copyright notice"),
    ("BSD 3-clause", "Neither the name of"),
    ("GCC Runtime Library Exception", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("GCC Runtime Library Exception", 'This GCC Runtime Library Exception ("Exception") is an '
                                      "additional permission under section 7 of the GNU General "
                                      "Public License, version 3"),
]
LOCAL_HEADER = struct.Struct("<4s5H3I2H")
MEMBERS = ["TavimoMigration.exe", "readme.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]


def check_zip(zip_path: pathlib.Path, exe: pathlib.Path) -> dict[str, bytes]:
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        members = {info.filename: archive.read(info) for info in infos}
    names = [info.filename for info in infos]
    check(f"zip holds {MEMBERS} (holds {names})", names == MEMBERS)
    check("zip: no extra fields in the central directory", all(not info.extra for info in infos))
    raw = zip_path.read_bytes()
    local_extra = [LOCAL_HEADER.unpack_from(raw, info.header_offset)[-1] for info in infos]
    check(f"zip: no extra fields in the local headers ({local_extra})", not any(local_extra))
    check("zip: one time for every member", len({info.date_time for info in infos}) == 1)
    check("zip: made on Windows, no Unix permissions",
          all(info.create_system == 0 and info.external_attr >> 16 == 0 for info in infos))
    check("zip: the executable as built", members.get("TavimoMigration.exe") == exe.read_bytes())
    template = (ROOT / "release" / "readme.txt").read_bytes().decode("utf-8")
    readme = fill(template, os.environ.get("RELEASE_PUBLISHER", ""),
                  os.environ.get("RELEASE_PAGE", ""))
    check("zip: release/readme.txt with the publisher and page the release was given",
          members.get("readme.txt") == readme.encode("utf-8"))
    check("zip: LICENSE as it is in the sources, with CR LF line ends",
          members.get("LICENSE.txt") ==
          (ROOT / "LICENSE").read_bytes().replace(b"\n", b"\r\n"))
    return members


def check_license() -> None:
    text = (ROOT / "LICENSE").read_text(encoding="ascii")
    rc = (ROOT / "TavimoMigration" / "win32" / "TavimoMigration_win32.rc").read_text(encoding="utf-8")
    holder = re.search(r'VALUE "LegalCopyright", "© ([^"]+)"', rc).group(1)
    check(f"LICENSE: the MIT License of {holder!r}, as the version information names it",
          text.startswith("MIT License\n") and f"Copyright (c) {holder}\n" in text
          and "Permission is hereby granted, free of charge" in text)


def linked_in(link_map: pathlib.Path) -> set[str]:
    """The files of the toolchain that the executable has code from: the archives that gave it
    members, and the object files linked whole, outside the build folder."""
    text = link_map.read_text(encoding="utf-8")
    included = text.split("Archive member included to satisfy reference by file (symbol)", 1)[1]
    included = re.split(r"^(?:Discarded input sections|Memory Configuration)", included,
                        flags=re.MULTILINE)[0]
    files = set(re.findall(r"^(\S+)\(", included, re.MULTILINE))
    files |= set(re.findall(r"^LOAD (\S+\.o)$", text, re.MULTILINE))
    build = link_map.resolve().parent
    paths = {os.path.realpath(build / name) for name in files}
    return {path for path in paths if not pathlib.Path(path).is_relative_to(build)}


def debian_package(path: str) -> str:
    found = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    return found.stdout.split(":", 1)[0] if found.returncode == 0 else "(no Debian package)"


def copyright_section(notices: str, package: str) -> str:
    """The Debian copyright file that the notices give for `package`, up to the next one."""
    sections = re.split(r"^(Debian copyright file of .+)\n=+\n", notices, flags=re.MULTILINE)
    for title, body in zip(sections[1::2], sections[2::2]):
        if package in title[len("Debian copyright file of "):].split(", "):
            return body
    return ""


def check_notices(notices_bytes: bytes, link_map: pathlib.Path) -> None:
    check("notices: UTF-8 byte-order mark", notices_bytes.startswith(b"\xef\xbb\xbf"))
    notices = notices_bytes.decode("utf-8-sig", errors="replace").replace("\r\n", "\n")
    # Each part: "  Debian package: NAME VERSION" and then "  Linked in from: FILE...".
    named = {(package, name)
             for package, names in re.findall(r"^  Debian package: (\S+) \S+\n"
                                              r"  Linked in from: (.+)$", notices, re.MULTILINE)
             for name in names.split()}
    files = linked_in(link_map)
    check(f"the link map shows the toolchain's files linked in ({len(files)})", len(files) >= 3)
    for path in sorted(files):
        package = debian_package(path)
        check(f"notices name {os.path.basename(path)}, linked in from {package}",
              (package, os.path.basename(path)) in named)
    for package in sorted({package for package, _ in named}):
        copyright_text = pathlib.Path(f"/usr/share/doc/{package}/copyright").read_text(
            encoding="utf-8")
        check(f"notices hold the Debian copyright file of {package}",
              copyright_text.rstrip("\n") in notices)
    # The licenses' own words, each in the copyright file given for the package of a part that
    # names that license, not only the name that the notices' table gives it.
    parts = re.findall(r"^  Debian package: (\S+) \S+\n  Linked in from: .+\n"
                       r"  License: (.+)$", notices, re.MULTILINE)
    check(f"notices: a license for each of the {len(parts)} parts",
          len(parts) >= 3 and len(parts) == notices.count("\n  Debian package: "))
    for package, license_line in parts:
        texts = [text for name, text in LICENSE_TEXTS if name in license_line]
        check(f"notices: {package}'s license {license_line!r} is one whose text is known",
              bool(texts))
        section = copyright_section(notices, package)
        flat = " ".join(section.split())
        for text in texts:
            check(f"notices: the copyright file of {package} holds {text!r}", text in flat)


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


def check_readme_layout(readme: str) -> None:
    for paragraph in BADLY_BROKEN:
        check(f"the layout check finds the fault in {paragraph!r}",
              bool(layout_faults("\n" + paragraph + "\n")))
    faults = layout_faults(readme)
    check(f"readme: lines of at most {WIDTH} columns, no word broken, none ended early",
          not faults)
    for fault in faults:
        print(f"    {fault}")
    sections = {line[2:] for line in readme.splitlines() if line.startswith("■ ")}
    for reference in sorted(set(re.findall("『([^』]*)』", readme))):
        check(f"readme: 『{reference}』 is a section", reference in sections)


def check_readme_texts(readme: str, exe: bytes) -> None:
    lines = [line.strip() for line in readme.splitlines()]
    readme = joined_quotes(readme)
    texts = message_texts()
    missing = [name for name, text in texts.items() if text.encode("utf-16-le") not in exe]
    check(f"the executable holds the texts read from its sources (lacks {missing})", not missing)
    shown = [texts[name] for name in
             ("kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed", "kBsPresetsFailed")]
    # A quote may hold one of its own (a name of Windows' within an advice line).
    quotes = set(re.findall("「((?:[^「」]|「[^「」]*」)*)」", readme))
    for text in shown:
        for line in text.split("\n"):
            check(f"readme quotes the line {line!r} as the box shows it",
                  line in lines or line in quotes)
    label = texts["kSettingsFileLabel"]
    check(f"readme quotes the error's last line {label!r}",
          sum(line.startswith(label) for line in lines) >= 2)
    program_lines = {line.strip() for text in texts.values() for line in text.split("\n")}
    # Every cause and advice the Windows build can show, read from the texts' one home.
    for name in sorted(set(texts) - NOT_QUOTED):
        check(f"readme quotes the failure text {name}", texts[name].strip() in quotes)
    for quote in sorted(quotes):
        check(f"readme quote 「{quote}」 is the program's or Windows' own",
              quote in program_lines or quote in WINDOWS_TEXTS)
    check("readme names the caption", f"「{texts['kCaption']}」" in readme)
    check("readme gives the certutil command", CERTUTIL in lines)
    day = datetime.date.fromisoformat(version_date())
    version = f"{project_version()}（{day.year}年{day.month}月{day.day}日）"
    check(f"readme gives the version and its day, {version}", version in lines)
    for section in SECTIONS:
        check(f"readme has the section {section}", section in lines)
    headings = [line for line in lines if line.startswith("■ ")]
    check(f"readme starts with {QUICK_START}, then {CONTENTS}", headings[:2] == [QUICK_START, CONTENTS])
    check(f"readme ends with {HISTORY}", headings[-1:] == [HISTORY])
    quick = readme.split(QUICK_START + "\n", 1)[-1].split("\n■ ", 1)[0]
    steps = re.findall(r"^(\d+)\. (.*(?:\n   .*)*)", quick, re.MULTILINE)
    check(f"readme: the quick start has five steps ({len(steps)})",
          [number for number, _ in steps] == ["1", "2", "3", "4", "5"])
    for (_, step), wanted in zip(steps, QUICK_STEPS):
        flat = re.sub(r"\n +", "", step)
        for words in wanted:
            check(f"readme: the quick start's step has {words}", words in flat)
    contents = readme.split(CONTENTS + "\n", 1)[-1].split("\n\n", 1)[0].splitlines()
    check("readme: the contents list every section, in order",
          [f"・『{heading[2:]}』" for heading in headings if heading != CONTENTS] == contents)
    check("readme: a part of a box is found by its mark, never by a line's number",
          not re.search(r"\d+ ?行目", readme))
    title, underline = lines[0].lstrip("\ufeff"), lines[1]
    check("readme: the title's underline as wide as the title",
          set(underline) == {"="} and columns(underline) == columns(title))
    for name in MEMBERS[2:]:
        check(f"readme names {name}, in English", f"{name}（英語）" in readme)
    # One word for who makes the tool, the one the general advice uses.
    check("readme: the maker is 作者 throughout (発行元 only in Windows' own words)",
          "発行元" not in re.sub("「[^「」]*」", "", readme) and "作者" in texts["kGeneralAdvice"])
    for label, variable in (("作者", "RELEASE_PUBLISHER"), ("配布ページ", "RELEASE_PAGE")):
        value = os.environ.get(variable) or NOT_NAMED
        check(f"readme: {label}, {value!r} ({variable} of the release)",
              f"・{label}: {value}" in lines)


def check_checksums(dist: pathlib.Path, zip_name: str, members: dict[str, bytes]) -> None:
    text = (dist / "SHA256SUMS").read_text(encoding="ascii")
    entries = re.findall(r"^([0-9a-f]{64})  (\S+)$", text, re.MULTILINE)
    check("SHA256SUMS: one line per file, in sha256sum's format",
          len(entries) == len(text.splitlines()) == 1 + len(MEMBERS))
    expected = [(hashlib.sha256((dist / zip_name).read_bytes()).hexdigest(), zip_name)]
    expected += [(hashlib.sha256(members.get(name, b"")).hexdigest(), name) for name in MEMBERS]
    check("SHA256SUMS: the checksums of the zip and of each file in it", entries == expected)


def main() -> int:
    dist, exe, link_map = (pathlib.Path(argument) for argument in sys.argv[1:4])
    zip_name = f"TavimoMigration-{project_version()}-win32.zip"
    contents = sorted(path.name for path in dist.iterdir())
    check(f"dist holds {zip_name} and SHA256SUMS (holds {contents})",
          contents == sorted([zip_name, "SHA256SUMS"]))
    members = {}
    if zip_name in contents:
        members = check_zip(dist / zip_name, exe)
        if "SHA256SUMS" in contents:
            check_checksums(dist, zip_name, members)
        check_notices(members.get("THIRD-PARTY-NOTICES.txt", b""), link_map)
    check_license()
    readme = members.get("readme.txt", b"") if zip_name in contents else b""
    check_readme_encoding(readme)
    text = readme.decode("utf-8-sig", errors="replace").replace("\r\n", "\n")
    check_readme_layout(text)
    check_readme_texts(text, exe.read_bytes())
    print(f"{results.count(True)} passed, {results.count(False)} failed")
    return 0 if all_passed() else 1


if __name__ == "__main__":
    sys.exit(main())
