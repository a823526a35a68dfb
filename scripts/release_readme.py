#!/usr/bin/env python3
"""Writes the readme of a release: release/readme.txt with the publisher's name and the download
page's address put in place of @RELEASE_PUBLISHER@ and @RELEASE_PAGE@. A release made without
them (an unsigned one, made from the sources by anyone) says that it names neither.

    release_readme.py <release/readme.txt> <output> <publisher> <page address>

tests/windows/check_release.py makes the same text from the same values to compare.
"""
import re
import sys

# What the readme says where an unsigned release names no publisher or page.
NOT_NAMED = "（この版には記載がありません）"


def fill(template: str, publisher: str, page: str) -> str:
    values = {"@RELEASE_PUBLISHER@": publisher, "@RELEASE_PAGE@": page}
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
