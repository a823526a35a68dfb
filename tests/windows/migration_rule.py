"""What the two operations must leave in [Channel_A] and [Channel_B], worked out here apart from
the tool's code, so that a file the executable saved can be judged by what it holds rather than by
another run of the same code (check_saved_file.py). tests/fixtures/saved_file/ holds files and
their results written out by hand, which the native tests judge with it.

An old entry is three numbers and a name, each number followed by the two characters backslash
and n; the new layout is eight numbers and the name: the old three, five zeros. An old entry that
does not fit gives 0 for every number its reading did not reach and an empty name
(docs/behaviour.md); the Windows build reads a value whole, with no cut at 1,023 characters.
"""

SEPARATOR = "\\n"

# The keys the migration writes in [Channel_A], read from the same keys of [Channel].
MIGRATED_KEYS = [f"Entry{index:02d}" for index in range(20)]

# The BS presets written to [Channel_B]: typed here apart from the tool's table on purpose.
BS_PRESETS = {
    "Entry00": "1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1",
    "Entry01": "1\\n102\\n786186481\\n102\\n0\\n0\\n0\\n0\\nNHK BS2",
    "Entry02": "1\\n103\\n786186482\\n103\\n0\\n0\\n0\\n0\\nNHK hi",
    "Entry03": "1\\n141\\n783696080\\n141\\n0\\n0\\n0\\n0\\nBS日テレ",
    "Entry04": "1\\n151\\n768557072\\n151\\n0\\n0\\n0\\n0\\nBS朝日",
    "Entry05": "1\\n161\\n768557073\\n161\\n0\\n0\\n0\\n0\\nBS-i",
    "Entry06": "1\\n171\\n771113009\\n171\\n0\\n0\\n0\\n0\\nBSジャパン",
    "Entry07": "1\\n181\\n783696081\\n181\\n0\\n0\\n0\\n0\\nBSフジ",
    "Entry08": "1\\n191\\n771113008\\n191\\n0\\n0\\n0\\n0\\nWOWOW",
    "Entry09": "1\\n200\\n778584209\\n200\\n0\\n0\\n0\\n0\\nスター\u30fbチャンネル",
    "Entry10": "1\\n211\\n778584208\\n211\\n0\\n0\\n0\\n0\\nBS11",
    "Entry11": "1\\n222\\n778584210\\n222\\n0\\n0\\n0\\n0\\nTwellV",
}


def _is_white_space(character: str) -> bool:
    """Skipped before a number: U+0009 to U+000D, the space and the no-break space, and from U+0100
    on whatever Unicode calls a space (so U+0085 and U+FEFF are not)."""
    code = ord(character)
    return 0x09 <= code <= 0x0D or code in (0x20, 0xA0) or (code >= 0x100 and character.isspace())


def _read_number(text: str, at: int) -> tuple[int, int] | None:
    """The number at text[at:] and where it ends, or None when there is none. White space before
    it is skipped, one sign may come right before the digits (ASCII only), and the digits wrap
    modulo 2**32 into a signed 32-bit value."""
    while at < len(text) and _is_white_space(text[at]):
        at += 1
    negative = at < len(text) and text[at] == "-"
    if at < len(text) and text[at] in "+-":
        at += 1
    start = at
    while at < len(text) and "0" <= text[at] <= "9":
        at += 1
    if at == start:
        return None
    bits = (-int(text[start:at]) if negative else int(text[start:at])) % 2**32
    return (bits - 2**32 if bits >= 2**31 else bits), at


def parse_old_entry(text: str) -> tuple[list[int], str]:
    """The three numbers and the name of an old entry. The separator must follow each number at
    once; the name is everything after the third, up to a line feed."""
    numbers = [0, 0, 0]
    at = 0
    for index in range(3):
        found = _read_number(text, at)
        if found is None:
            return numbers, ""
        numbers[index], at = found
        if not text.startswith(SEPARATOR, at):
            return numbers, ""
        at += len(SEPARATOR)
    return numbers, text[at:].split("\n", 1)[0]


def migrated_entry(old_text: str) -> str:
    """The text the migration writes for an old entry's text: empty for an empty one."""
    if not old_text:
        return ""
    numbers, name = parse_old_entry(old_text)
    return SEPARATOR.join(str(number) for number in numbers + [0] * 5) + SEPARATOR + name
