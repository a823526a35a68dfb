"""How the readme is laid out for Notepad: lines of at most WIDTH columns (a kana, a kanji or a
full-width sign takes two), a paragraph's lines broken only where a Japanese reader expects a
break, and no line ended early. Used by check_release.py, which reports what these return.

A break is where one line of a paragraph ends and the next, at the same column, goes on. It may
come after punctuation or a closing bracket, before an opening one, next to a Latin word or
number, or after a particle (は, が, を, …) or a verb's ending (て, た, る) when a kanji or katakana
word, or one of a few words written in kana (この, すべて, …), follows; never inside a
word (読み|替え, フォル|ダー), between a number and its unit (5|月), before okurigana or a particle (押し|て, Windows|は), after a
demonstrative (その|まま, この|ファイル), between a closing bracket and its particle (」|を), nor
before a sign that cannot begin a line (、。」ー); nor inside a section's name in 『』.
"""
import re
import unicodedata

WIDTH = 80
CLOSING = set("、。，．）」』】：？！")
OPENING = set("「『（【")
# Particles, and the endings of verbs (て, and た, る before a noun they qualify).
PARTICLES = set("はがをにでともへやかのたるて")
PARTICLE_WORDS = ("から", "より", "ため", "ずつ")
# Words written in kana that may begin a line after a particle.
KANA_WORDS = ("この", "その", "あの", "どの", "ここ", "そこ", "すべて", "もう", "ほか", "いっしょ",
              "また", "ただし")
DEMONSTRATIVES = set("こそあど")
SMALL_KANA = set("ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ")
# A paragraph's line may end with these wherever it ends: the sentence or the lead-in is over.
SENTENCE_ENDS = set("。？！:：")
# Lines that start a block of their own: a heading, a list item, a numbered step.
_BLOCK_START = re.compile(r"(■|・|\d+\. |=+$)")
_LIST_MARKER = re.compile(r"(・|\d+\. )")


def columns(text: str) -> int:
    return sum(2 if unicodedata.east_asian_width(c) in "WFA" else 1 for c in text)


def _hiragana(c: str) -> bool:
    return "\u3041" <= c <= "\u309f"


def _latin(c: str) -> bool:
    return c.isascii()


def break_allowed(before: str, after: str) -> bool:
    """Whether a line may end with `before` when the next goes on with `after`."""
    c1, c2 = before[-1], after[0]
    if c2 in CLOSING or c2 == "ー" or c2 in SMALL_KANA:
        return False
    if c1.isdigit() and not _latin(c2):
        return False  # a number and its unit: 5|月, 20|件
    if c1 in CLOSING:
        # A particle after a closing bracket belongs to the quote: 「…」|を
        return not (c1 in "）」』】" and _hiragana(c2))
    if c1 in OPENING:
        return False
    if c2 in OPENING:
        return True
    if c1 == "の" and len(before) >= 2 and before[-2] in DEMONSTRATIVES:
        return False
    after_particle = c1 in PARTICLES or before.endswith(PARTICLE_WORDS)
    if _hiragana(c2):
        return after_particle and after.startswith(KANA_WORDS)
    return _latin(c1) or _latin(c2) or after_particle


def _first_piece(text: str) -> str:
    """The start of `text` up to its first place where a line could end, a quote taken whole."""
    for i in range(1, len(text)):
        head = text[:i]
        if head.count("「") > head.count("」") or head.rfind("『") > head.rfind("』"):
            continue
        if text[i] == " " and text[i + 1:].strip():
            if break_allowed(head, text[i + 1:].lstrip(" ")):
                return head
        elif " " not in text[i - 1:i + 1] and not (_latin(text[i - 1]) and _latin(text[i])):
            if break_allowed(head, text[i:]):
                return head
    return text


def _content_column(line: str) -> int:
    stripped = line.lstrip(" ")
    marker = _LIST_MARKER.match(stripped)
    return len(line) - len(stripped) + (columns(marker.group(0)) if marker else 0)


def _on_its_own(line: str) -> bool:
    """A quote or a bracketed note set on a line of its own, which the next line does not join
    (quotes one under another are set so too)."""
    stripped = line.strip()
    return stripped[:1] in OPENING and stripped[-1:] in "」）』"


def continued_lines(lines: list[str]):
    """(number, line, next line) for each line of a paragraph that the next goes on from."""
    for number, (line, following) in enumerate(zip(lines, lines[1:]), start=1):
        ahead = following.lstrip(" ")
        if not line.strip() or not ahead or number == 1 or line.lstrip().startswith("■"):
            continue
        if _BLOCK_START.match(ahead) or len(following) - len(ahead) != _content_column(line):
            continue
        yield number, line, following


def layout_faults(text: str) -> list[str]:
    """Each line too wide, each break inside a word and each line ended early, with its number."""
    lines = text.splitlines()
    faults = [f"line {number} has {columns(line)} columns: {line.strip()}"
              for number, line in enumerate(lines, start=1) if columns(line) > WIDTH]
    for number, line, following in continued_lines(lines):
        end, ahead = line.rstrip(" "), following.lstrip(" ")
        if end.rfind("『") > end.rfind("』"):
            faults.append(f"lines {number}-{number + 1} break a section's name: …{end[-6:]}|"
                          f"{ahead[:6]}…")
        elif not break_allowed(end, ahead):
            faults.append(f"lines {number}-{number + 1} break a word: …{end[-6:]}|{ahead[:6]}…")
        elif end[-1] not in SENTENCE_ENDS and end[-2:] != "。」" and not _on_its_own(line) and not (
                end[-1] in "」）』" and ahead[0] in OPENING):
            piece = _first_piece(ahead)
            space = 1 if _latin(end[-1]) or _latin(piece[0]) else 0
            if columns(end) + space + columns(piece) <= WIDTH:
                faults.append(f"line {number} ends early: {piece!r} fits after …{end[-6:]}")
    return faults


def joined_quotes(text: str) -> str:
    """`text` with each 「…」 that runs over lines made one line again."""
    out, depth, i = [], 0, 0
    while i < len(text):
        c = text[i]
        if c == "\n" and depth > 0:
            j = i + 1
            while j < len(text) and text[j] == " ":
                j += 1
            # Latin words stand between spaces: a break next to one took a space's place.
            if out and j < len(text) and (_latin(out[-1]) or _latin(text[j])):
                out.append(" ")
            i = j
            continue
        depth += (c == "「") - (c == "」")
        out.append(c)
        i += 1
    return "".join(out)
