"""Settings files and operations made up at random for the differential test: generate_case(seed,
index) is the same case wherever it runs, so a failure reproduces from its seed and index alone.

Files hold what users' files and hand edits may: blanks of every kind around names, values and
brackets, quotes, comments, duplicates, names in another case, lines without '=', headers cut or
doubled, keys before any header, CR LF, LF and lone CR line ends, Japanese text in code page 932
(with trail bytes 0x5C and 0x5D) or UTF-16LE (with surrogate pairs), long values. Writes replace
keys (named in another case or with outer spaces), add keys and sections, with values as the tool
writes them and others; names and values written are ones the platform can write and read back.
"""
import random

from differential_cases import Case, cp932, utf16le, utf8_bom

SECTIONS = ["S", "Channel", "Channel_A", "Channel_B", "設定", "表示", "ソフト", "A B", "ゾーン"]
KEYS = ["k", "Entry00", "Entry01", "Entry19", "名前", "表", "能力", "key with spaces", "十", "予約"]
TEXT = ["v", "1", "-3", "BS日テレ", "ＮＨＫ ＢＳ１", "ソフト予約", "a b", "x;y", "#z", "表示\\n能",
        "ゾ]", "[q]", "=e", "1\\n101\\n786186481\\nBS朝日"]
WIDE_TEXT = ["😀", "𠮷野家", "ü", "\u00a5"]
BLANK = [" ", "\t", "\x0b"]


def _blanks(rng, chance=0.2):
    return "".join(rng.choice(BLANK) for _ in range(rng.randint(1, 2))) if rng.random() < chance else ""


def _case_variant(rng, name):
    if rng.random() < 0.2:
        return name.swapcase()
    return name


def _value(rng, wide):
    roll = rng.random()
    if roll < 0.05:
        return ""
    if roll < 0.1:
        length = rng.choice([1022, 1023, 1024, 1025, 2047, 2048, 5000])
        return "".join(rng.choice("名a\\") for _ in range(length))
    text = rng.choice(TEXT + (WIDE_TEXT if wide else []))
    if rng.random() < 0.3:
        text += rng.choice(TEXT + (WIDE_TEXT if wide else []))
    return text


def _stored_value(rng, wide):
    value = _value(rng, wide)
    roll = rng.random()
    if roll < 0.1:
        quote = rng.choice("\"'")
        value = quote + _blanks(rng, 0.5) + value + _blanks(rng, 0.5) + quote
    elif roll < 0.15:
        value = rng.choice("\"'") + value  # an unmatched quote
    elif roll < 0.18:
        value = "\"" + value + "'"
    return _blanks(rng) + value + _blanks(rng)


def _header(rng, name):
    roll = rng.random()
    inner = _blanks(rng, 0.15) + name + _blanks(rng, 0.15)
    if roll < 0.04:
        return _blanks(rng) + "[" + inner  # no ']'
    if roll < 0.07:
        return "[" + inner + "]x]"
    if roll < 0.12:
        return "[" + inner + "] ; " + rng.choice(TEXT)
    return _blanks(rng, 0.15) + "[" + inner + "]"


def _key_line(rng, key, wide):
    return (_blanks(rng) + key + _blanks(rng) + "=" + _stored_value(rng, wide))


def _other_line(rng, wide):
    roll = rng.random()
    if roll < 0.3:
        return ""
    if roll < 0.45:
        return _blanks(rng, 0.3) + ";" + _key_line(rng, rng.choice(KEYS), wide)
    if roll < 0.55:
        return "# " + rng.choice(TEXT)
    if roll < 0.75:
        return _blanks(rng) + rng.choice(KEYS)  # a line without '=', named like a key
    if roll < 0.85:
        return _blanks(rng, 1.0)
    return rng.choice(TEXT)


def _ending(rng):
    roll = rng.random()
    if roll < 0.75:
        return "\r\n"
    if roll < 0.9:
        return "\n"
    return "\r"


def _file_text(rng, wide):
    lines = []
    if rng.random() < 0.1:
        lines.append(_key_line(rng, rng.choice(KEYS), wide))  # before any header
    if rng.random() < 0.05:
        lines.append("[]")
    for _ in range(rng.randint(1, 4)):
        lines.append(_header(rng, _case_variant(rng, rng.choice(SECTIONS))))
        for _ in range(rng.randint(0, 5)):
            if rng.random() < 0.75:
                lines.append(_key_line(rng, _case_variant(rng, rng.choice(KEYS)), wide))
            else:
                lines.append(_other_line(rng, wide))
    text = ""
    for line in lines:
        text += line + _ending(rng)
    if rng.random() < 0.3:
        text = text.rstrip("\r\n")  # the last line without an end
    if rng.random() < 0.05:
        text = rng.choice(["\r", "\r\n", " "]) + text
    return text


def _written_value(rng, wide):
    roll = rng.random()
    if roll < 0.5:
        numbers = "\\n".join(str(rng.randint(-5, 999999999)) for _ in range(rng.choice([3, 8])))
        return numbers + "\\n" + rng.choice(TEXT)
    if roll < 0.6:
        return ""
    if roll < 0.7:
        return _blanks(rng, 1.0) + _value(rng, wide) + _blanks(rng, 0.5)  # written as given
    if roll < 0.75:
        return "\"" + _value(rng, wide) + "\""
    return _value(rng, wide)


def _name_as_passed(rng, name):
    name = _case_variant(rng, name)
    if rng.random() < 0.1:
        name = " " + name + " "
    return name


def generate_case(seed, index):
    rng = random.Random("%d/%d" % (seed, index))
    roll = rng.random()
    wide = 0.7 <= roll < 0.95
    if roll < 0.02:
        data = None
    elif wide:
        data = utf16le(_file_text(rng, wide))
    elif roll < 0.97:
        data = cp932(_file_text(rng, wide))
    else:
        data = utf8_bom(_file_text(rng, wide))

    writes = []
    for _ in range(rng.choice([0, 1, 2, 2, 3, 4])):
        section = _name_as_passed(rng, rng.choice(SECTIONS))
        key = _name_as_passed(rng, rng.choice(KEYS))
        writes.append((section, key, _written_value(rng, wide)))

    names = {(s.strip(" ").lower(), k.strip(" ").lower()): (s.strip(" "), k.strip(" "))
             for s in SECTIONS for k in KEYS}
    reads = [names[pair] for pair in sorted(names)]
    rng.shuffle(reads)
    reads = reads[:25] + [(s.strip(" "), k.strip(" ")) for s, k, _ in writes]
    for _ in range(2):
        section, key = rng.choice(reads)
        reads.append((_name_as_passed(rng, section), _name_as_passed(rng, key)))
    if rng.random() < 0.1:
        section, key = rng.choice(reads)
        reads.append((rng.choice(["\t", "\x0b"]) + section, key))
    if rng.random() < 0.1:
        reads.append((";" + rng.choice(SECTIONS), ";" + rng.choice(KEYS)))
    return Case("generated %d/%d" % (seed, index), data, writes, reads)
