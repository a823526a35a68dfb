"""Judges a settings file that the tool saved by what it holds, key by key, against the file it
started from: after the migration, Entry00 to Entry19 of [Channel_A] must hold what
migration_rule.py makes of the same keys of [Channel]; after the presets, Entry00 to Entry11 of
[Channel_B] the twelve presets; every other key of every section (those two included), and every
comment, what the file held before, and the file its encoding. Another program's change, made
before or while the tool ran, is given as the key it wrote.

    check_saved_file.py <original> <saved> <operation>... [--changed SECTION KEY VALUE]...

operation: migration or presets, those that ran. Prints each difference and a count of what was
compared; exits 1 on a difference, 2 on a file it cannot judge.

Both files are read as the profile routines read them (docs/engine.md): code page 932, or UTF-16 LE
after its byte-order mark; lines end at CR LF, LF or a lone CR; names match without regard to
ASCII case, and the first key of a name wins; a value loses its outer blanks and a pair of outer
quotes. Wine rewrites whole files in its own layout, so values are compared, not lines.
"""
import argparse
import pathlib
import re
import sys

from migration_rule import BS_PRESETS, MIGRATED_KEYS, migrated_entry

BLANKS = " \t\v"
UTF16LE_MARK = b"\xff\xfe"
# The name shown for the lines before the first header.
NO_SECTION = "(before the first section)"


class Unjudgeable(Exception):
    pass


def ascii_lower(name: str) -> str:
    return name.translate({code: code + 32 for code in range(ord("A"), ord("Z") + 1)})


def value_as_read(raw: str) -> str:
    """A value as the profile routines give it: without outer blanks and a pair of outer quotes."""
    value = raw.strip(BLANKS)
    if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
        return value[1:-1]
    return value


class Section:
    """A section's keys by their name in lower case (spelling, value as read, first one wins) and
    its comment lines."""

    def __init__(self, name: str):
        self.name = name
        self.keys: dict[str, tuple[str, str]] = {}
        self.comments: list[str] = []

    def set(self, key: str, value: str) -> None:
        spelling = self.keys.get(ascii_lower(key), (key, ""))[0]
        self.keys[ascii_lower(key)] = (spelling, value)

    def value(self, key: str) -> str:
        return self.keys.get(ascii_lower(key), ("", ""))[1]


def read_settings(path: str) -> tuple[str, dict[str | None, Section]]:
    """The file's encoding and its sections by their name in lower case (None: the lines before
    the first header). A section named twice cannot be judged: which one a write goes to is the
    profile routines' choice."""
    data = pathlib.Path(path).read_bytes()
    encoding = "UTF-16 LE" if data.startswith(UTF16LE_MARK) else "code page 932"
    try:
        text = (data[2:].decode("utf-16-le") if encoding == "UTF-16 LE" else data.decode("cp932"))
    except UnicodeDecodeError as error:
        raise Unjudgeable(f"{path}: not {encoding} ({error})")
    sections: dict[str | None, Section] = {None: Section(NO_SECTION)}
    section = sections[None]
    for line in re.split(r"\r\n|\n|\r", text):
        stripped = line.strip(BLANKS)
        if stripped.startswith("["):
            name = stripped[1:].split("]", 1)[0].strip(BLANKS)
            if ascii_lower(name) in sections:
                raise Unjudgeable(f"{path}: the section [{name}] twice")
            section = sections[ascii_lower(name)] = Section(name)
        elif stripped.startswith(";"):
            section.comments.append(stripped)
        elif stripped:
            key, _, value = stripped.partition("=")
            if ascii_lower(key.strip(BLANKS)) not in section.keys:
                section.set(key.strip(BLANKS), value_as_read(value))
    return encoding, sections


def expected_settings(original: dict[str | None, Section], operations: list[str],
                      changes: list[tuple[str, str, str]]) -> dict[str | None, Section]:
    """What the file must hold: the original, another program's keys, then the operations."""
    expected = {}
    for lower, section in original.items():
        expected[lower] = Section(section.name)
        expected[lower].keys = dict(section.keys)
        expected[lower].comments = list(section.comments)

    def section_of(name: str) -> Section:
        return expected.setdefault(ascii_lower(name), Section(name))

    for name, key, value in changes:
        section_of(name).set(key, value)
    old_list = original.get("channel", Section("Channel"))
    if "migration" in operations:
        for key in MIGRATED_KEYS:
            # What the tool writes is then read back: outer blanks (a quoted old name's) are lost.
            section_of("Channel_A").set(key, value_as_read(migrated_entry(old_list.value(key))))
    if "presets" in operations:
        for key, text in BS_PRESETS.items():
            section_of("Channel_B").set(key, text)
    return expected


def shown(value: str) -> str:
    """A value in quotes, cut at 90 characters, with each control character as its code."""
    cut = value if len(value) <= 90 else value[:90] + "…"
    return "'" + "".join(c if c.isprintable() else f"<U+{ord(c):04X}>" for c in cut) + "'"


def differences(expected: dict[str | None, Section], saved: dict[str | None, Section]) -> list[str]:
    found = []
    for lower in expected.keys() | saved.keys():
        want, have = expected.get(lower), saved.get(lower)
        if have is None:
            found.append(f"[{want.name}] is missing")
            continue
        if want is None:
            found.append(f"[{have.name}] is new")
            continue
        for key in sorted(want.keys.keys() | have.keys.keys()):
            if key not in have.keys:
                found.append(f"[{want.name}] {want.keys[key][0]} is missing")
            elif key not in want.keys:
                found.append(f"[{have.name}] {have.keys[key][0]} is new: {shown(have.keys[key][1])}")
            elif have.keys[key][1] != want.keys[key][1]:
                found.append(f"[{want.name}] {want.keys[key][0]} holds {shown(have.keys[key][1])}, "
                             f"not {shown(want.keys[key][1])}")
        if have.comments != want.comments:
            first = next((index for index, (one, other) in
                          enumerate(zip(have.comments, want.comments)) if one != other),
                         min(len(have.comments), len(want.comments)))
            found.append(f"[{want.name}]: {len(have.comments)} comments, not "
                         f"{len(want.comments)}; the first that differs: "
                         f"{shown((have.comments + [''])[first])}, "
                         f"not {shown((want.comments + [''])[first])}")
    return sorted(found)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("original")
    parser.add_argument("saved")
    parser.add_argument("operations", nargs="+", choices=["migration", "presets"])
    parser.add_argument("--changed", nargs=3, action="append", default=[],
                        metavar=("SECTION", "KEY", "VALUE"))
    arguments = parser.parse_args()
    try:
        original_encoding, original = read_settings(arguments.original)
        saved_encoding, saved = read_settings(arguments.saved)
    except (OSError, Unjudgeable) as error:
        print(f"#   cannot judge: {error}")
        return 2
    expected = expected_settings(original, arguments.operations, arguments.changed)
    found = differences(expected, saved)
    if saved_encoding != original_encoding:
        found.insert(0, f"the file is in {saved_encoding}, not {original_encoding}")
    for line in found[:20]:
        print(f"#   {line}")
    if len(found) > 20:
        print(f"#   and {len(found) - 20} more")
    keys = sum(len(section.keys) for section in expected.values())
    print(f"#   {len(expected) - 1} sections and {keys} keys compared, {len(found)} difference(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
