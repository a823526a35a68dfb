"""Where Wine's profile routines read a file unlike those of Windows, as tests run on real Windows
show (the public reverse-engineering project WelliSolutions/IniFileFormatReverseEngineering: its
documentation/GetPrivateProfileString.md and the tests named below, under
source/tests/IniFileFormatTests/Tests/). Our engine follows Windows.

Each difference knows when it applies to a case and how to rewrite the case into one that means
the same on Windows and that Wine reads as Windows does. The differential test rewrites a case that
disagrees with every difference that applies; if the rewritten case agrees, and our engine reads
both alike, the disagreement is Wine's.
"""
import re

# What Windows strips around names in the file: space, tab, vertical tab.
BLANKS = " \t\x0b"
# A name that no generated or hand-written case uses.
STAND_IN_NAME = "名無し"


def starts_with_utf8_mark(data):
    return data is not None and data.startswith(b"\xef\xbb\xbf")


def _decode(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "surrogatepass"), "utf-16-le"
    return data.decode("cp932", "surrogateescape"), "cp932"


def _encode(text, encoding):
    if encoding == "utf-16-le":
        return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")
    return text.encode("cp932", "surrogateescape")


def _lines(text):
    """(content, ending) pairs; a lone CR ends a line as CR LF and LF do."""
    parts = re.split(r"(\r\n|\r|\n)", text)
    return [(parts[i], parts[i + 1] if i + 1 < len(parts) else "") for i in range(0, len(parts), 2)]


def _is_header(content):
    return content.lstrip(BLANKS).startswith("[")


def _header_name(content):
    inside = content.lstrip(BLANKS)[1:]
    return inside.split("]", 1)[0].strip(BLANKS)


def file_lines(data):
    """The lines of a file with their ends, for cutting a case down."""
    if data is None or starts_with_utf8_mark(data):
        return [] if data is None else [data]
    text, _ = _decode(data)
    return [content + ending for content, ending in _lines(text) if content + ending]


def joined_lines(data, lines):
    if data is None or starts_with_utf8_mark(data):
        return b"".join(lines) if lines else data
    return _encode("".join(lines), _decode(data)[1])


class Difference:
    def __init__(self, name, line_applies=None, rewrite_line=None, rewrite_case=None,
                 case_applies=None):
        self.name = name
        self._line_applies = line_applies
        self._rewrite_line = rewrite_line
        self._case_applies = case_applies
        self._rewrite_case = rewrite_case

    def applies(self, case):
        if self._case_applies and self._case_applies(case):
            return True
        if self._line_applies is None or case.file is None or starts_with_utf8_mark(case.file):
            return False
        text, _ = _decode(case.file)
        return any(self._line_applies(lines, index) for lines in [_lines(text)]
                   for index in range(len(lines)))

    def rewrite(self, case):
        if self._rewrite_case:
            case = self._rewrite_case(case)
        if self._rewrite_line is None or case.file is None:
            return case
        text, encoding = _decode(case.file)
        lines = _lines(text)
        rewritten = []
        for index, (content, ending) in enumerate(lines):
            if self._line_applies(lines, index):
                content = self._rewrite_line(content)
                if content is None:
                    continue
            rewritten.append(content + ending)
        return case.replaced(file=_encode("".join(rewritten), encoding))


def _first_header(lines):
    return next((index for index, (content, _) in enumerate(lines) if _is_header(content)),
                len(lines))


def _is_comment(content):
    return content.lstrip(BLANKS).startswith(";")


def _rename_empty_sections(case):
    def renamed(section):
        return STAND_IN_NAME if section.strip(" ") == "" else section

    return case.replaced(writes=[(renamed(s), k, v) for s, k, v in case.writes],
                         reads=[(renamed(s), k) for s, k in case.reads])


def _has_outer_tab(name):
    name = name.strip(" ")
    return name != "" and (name[0] in "\t\x0b" or name[-1] in "\t\x0b")


def _replace_tabbed_names(case):
    def replaced(name):
        return STAND_IN_NAME if _has_outer_tab(name) else name

    return case.replaced(reads=[(replaced(s), replaced(k)) for s, k in case.reads])


WINE_DIFFERENCES = [
    # SquareBracket_Tests, Given_ASectionNameWithMissingClosingBracket_When_WeAccessAKey_Then_WeGetTheValue
    Difference("a header without ']': a section on Windows, not a header for Wine",
               line_applies=lambda lines, i: _is_header(lines[i][0]) and "]" not in lines[i][0],
               rewrite_line=lambda content: content + "]"),
    # SquareBracket_Tests, Given_ASectionNameWithClosingBracket_When_TheContentIsAccessed_Then_WeDontGetTheValue
    Difference("a header with a second ']': the name ends at the first on Windows, at the last "
               "for Wine",
               line_applies=lambda lines, i: _is_header(lines[i][0]) and lines[i][0].count("]") > 1,
               rewrite_line=lambda content: content[:content.index("]") + 1]),
    # EdgeCases_Tests, Given_ASectionWithNoName_When_UsingEmptyString_Then_WeGetTheValue
    Difference("a section with an empty name: '[]' is a section on Windows, one Wine never finds",
               line_applies=lambda lines, i: _is_header(lines[i][0]) and _header_name(lines[i][0]) == "",
               rewrite_line=lambda content: "[%s]" % STAND_IN_NAME,
               case_applies=lambda case: any(s.strip(" ") == "" for s, *_ in case.writes + case.reads),
               rewrite_case=_rename_empty_sections),
    # SquareBracket_Tests, Given_AValueWithoutAnySection_When_WeTryToAccessIt_Then_WeDontGetTheValue
    Difference("keys before the first header: in no section on Windows, in section '' for Wine",
               line_applies=lambda lines, i: i < _first_header(lines) and lines[i][0].strip(BLANKS) != "",
               rewrite_line=lambda content: None),
    # Semicolon_Tests, Given_AnIniFileWrittenWithSemicolonAtBeginOfKey_When_TheContentIsAccessed_Then_WeGetTheDefaultValue
    Difference("a key line starting with ';': a comment on Windows, a key for Wine",
               line_applies=lambda lines, i: _is_comment(lines[i][0]),
               rewrite_line=lambda content: None),
    # WhiteSpace_Tests, Given_ASectionNameWithTabsWithinTheBracket_When_TheContentIsAccessed_Then_TheTabsAreIgnored
    # and Given_AKeyWithSpacesBeforeAndAfter_When_TheContentIsAccessed_Then_TheKeyCanBeFound
    Difference("a name asked for with an outer tab or vertical tab: never found on Windows, "
               "Wine strips them",
               case_applies=lambda case: any(_has_outer_tab(s) or _has_outer_tab(k)
                                             for s, k in case.reads),
               rewrite_case=_replace_tabbed_names),
]
