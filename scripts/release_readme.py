#!/usr/bin/env python3
"""Writes the readme of a release: release/readme.txt with the version and its day, the
publisher's name and the download page's address put in place of @TAVIMO_VERSION@,
@RELEASE_PUBLISHER@ and @RELEASE_PAGE@. The version and its day are written once, in
CMakeLists.txt (project()'s VERSION and TAVIMO_VERSION_DATE); the readme gives them as
"1.0.0（2026年12月13日）", under its version and as the newest entry of its history (an entry
becomes plain text when the next version is made). A release made without a publisher and page
(an unsigned one, made from the sources by anyone) says that it names neither.

    release_readme.py <release/readme.txt> <output> <publisher> <page address>

tests/windows/check_release.py makes the same text from the same values to compare.
"""
import datetime
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
# What the readme says where an unsigned release names no publisher or page.
NOT_NAMED = "（この版には記載がありません）"


def version_and_day(cmake_lists: str) -> str:
    """The version of project() and its day, TAVIMO_VERSION_DATE, as the readme gives them."""
    version = re.search(r"^project\(TavimoMigration VERSION (\d+\.\d+\.\d+)\b", cmake_lists,
                        re.MULTILINE)
    day = re.search(r"^set\(TAVIMO_VERSION_DATE (\d{4}-\d{2}-\d{2})\)", cmake_lists, re.MULTILINE)
    if not version or not day:
        raise ValueError("CMakeLists.txt gives no project() VERSION or no TAVIMO_VERSION_DATE")
    date = datetime.date.fromisoformat(day.group(1))
    return f"{version.group(1)}（{date.year}年{date.month}月{date.day}日）"


def fill(template: str, publisher: str, page: str) -> str:
    version = version_and_day((ROOT / "CMakeLists.txt").read_text(encoding="utf-8"))
    values = {"@TAVIMO_VERSION@": version, "@RELEASE_PUBLISHER@": publisher,
              "@RELEASE_PAGE@": page}
    for placeholder, value in values.items():
        if placeholder not in template:
            raise ValueError(f"the readme has no {placeholder}")
        if "\r" in value or "\n" in value:
            raise ValueError(f"{placeholder}: one line, not {value!r}")
    # One pass, so that a value is never taken for a placeholder.
    return re.sub("|".join(values), lambda found: values[found.group(0)] or NOT_NAMED, template)


def main() -> None:
    template_path, output, publisher, page = sys.argv[1:5]
    with open(template_path, encoding="utf-8", newline="") as file:
        template = file.read()
    try:
        readme = fill(template, publisher, page)
    except ValueError as error:
        sys.exit(f"{sys.argv[0]}: {error}")
    with open(output, "w", encoding="utf-8", newline="") as file:
        file.write(readme)


if __name__ == "__main__":
    main()
