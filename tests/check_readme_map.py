"""Keeps the README's map true. For each row of the table under its "## Map" heading, every path in
the "Go to" column must exist, and every symbol in the "Symbol" column must be defined, not only
declared, called or mentioned, in each file of the row: a function with its body, a class, struct
or enum with its body, a macro, a constant or variable with its value, a type alias (in C++); a
function or an assignment (in Python and shell scripts). "A::B" is B defined in A's body or as
A::B outside it. A folder names no symbol. Prints a line for each wrong row and exits non-zero.

    check_readme_map.py <README.md> [<the folder its paths start from; the README's own>]
"""
import pathlib
import re
import sys

CXX_SUFFIXES = {".h", ".cpp", ".in"}
SYMBOL = re.compile(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*")
# Comments become spaces and literals empty, lines kept, so that nothing in them counts.
_NOISE = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.S)
# What may stand between a function's parameter list and its body.
_AFTER_PARAMETERS = re.compile(r"\s*(?:(?:(?:const|override|final)\b|noexcept\b(?:\s*\([^()]*\))?"
                               r"|&&?)\s*|->[^;{]*)*")


def code_of(text: str) -> str:
    def blank(found: re.Match) -> str:
        token = found.group(0)
        if token.startswith("/"):
            return re.sub(r"[^\n]", " ", token)
        return token[0] * 2
    return _NOISE.sub(blank, text)


def closing(text: str, opening: int) -> int:
    """The index of the bracket that closes the one at opening (or the text's end)."""
    pairs = {"(": ")", "{": "}"}
    depth = 0
    for index in range(opening, len(text)):
        if text[index] == text[opening]:
            depth += 1
        elif text[index] == pairs[text[opening]]:
            depth -= 1
            if depth == 0:
                return index
    return len(text)


def function_defined(code: str, name: str) -> bool:
    """name (plain or qualified) followed by its parameters and a body: a definition, not a
    declaration (";" after the parameters) nor a call (anything else after them)."""
    for found in re.finditer(r"(?<![\w:.>])" + re.escape(name) + r"\s*\(", code):
        end = closing(code, found.end() - 1)
        rest = code[end + 1:]
        rest = rest[_AFTER_PARAMETERS.match(rest).end():]
        if rest.startswith("{"):
            return True
        # A constructor's member initializers, then its body.
        if rest.startswith(":") and not rest.startswith("::"):
            if re.match(r":[^;{]*\{", rest):
                return True
    return False


def bodies_of(code: str, name: str) -> list[str]:
    """The bodies of the classes, structs and namespaces called name."""
    bodies = []
    for found in re.finditer(r"\b(?:class|struct|union|namespace)\s+" + re.escape(name) +
                             r"\b(?!::)[^;{()]*\{", code):
        opening = found.end() - 1
        bodies.append(code[opening + 1:closing(code, opening)])
    return bodies


def cxx_defines(code: str, parts: list[str]) -> bool:
    name = parts[0]
    if len(parts) > 1:
        return (function_defined(code, "::".join(parts)) or
                any(cxx_defines(body, parts[1:]) for body in bodies_of(code, name)))
    escaped = re.escape(name)
    patterns = [
        r"^\s*#\s*define\s+" + escaped + r"\b",
        r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+" + escaped +
        r"\b(?!::)\s*(?:<[^;{]*>)?(?:\s+final)?\s*(?::(?!:)[^;{]*)?\{",
        r"\busing\s+" + escaped + r"\s*=",
        # A constant or a variable with its value: its declaration starts with a specifier.
        r"^\s*(?:(?:static|inline|constexpr|constinit|const|thread_local)\s+)+[^;=(){}]*?\b" +
        escaped + r"\s*(?:\[[^\]]*\])?\s*(?:=(?!=)|\{)",
    ]
    return (any(re.search(pattern, code, re.M) for pattern in patterns) or
            function_defined(code, name))


def script_defines(text: str, suffix: str, name: str) -> bool:
    escaped = re.escape(name)
    if suffix == ".py":
        pattern = r"^\s*(?:def|class)\s+" + escaped + r"\b|^" + escaped + r"\s*(?::[^=\n]*)?="
    else:
        pattern = (r"^\s*(?:function\s+)?" + escaped + r"\s*\(\)\s*\{|^\s*(?:readonly\s+|local\s+|"
                   r"declare\s+(?:-\w+\s+)*)?" + escaped + r"=")
    return re.search(pattern, text, re.M) is not None


def defines(path: pathlib.Path, symbol: str) -> bool | None:
    """Whether the file defines symbol; None when no rule reads files of its kind."""
    text = path.read_text(encoding="utf-8")
    if path.suffix in CXX_SUFFIXES:
        return cxx_defines(code_of(text), symbol.split("::"))
    if path.suffix in (".py", ".sh") and "::" not in symbol:
        return script_defines(text, path.suffix, symbol)
    return None


def map_rows(readme: str) -> list[list[str]]:
    """The map table's rows, each as its cells; the header row first."""
    section = re.search(r"^## Map\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
    if not section:
        return []
    return [[cell.strip() for cell in line.strip().strip("|").split("|")]
            for line in section.group(1).splitlines()
            if line.startswith("|") and not re.fullmatch(r"\|[-|: ]+\|", line.strip())]


def row_problems(row: list[str], files_at: int, symbols_at: int,
                 root: pathlib.Path) -> list[str]:
    if len(row) <= max(files_at, symbols_at):
        return ["a row without its columns"]
    paths = re.findall(r"`([^`]+)`", row[files_at])
    symbols = re.findall(r"`([^`]+)`", row[symbols_at])
    if not paths:
        return ["names no file"]
    problems = [f"`{symbol}` is not a symbol's name" for symbol in symbols
                if not SYMBOL.fullmatch(symbol)]
    symbols = [symbol for symbol in symbols if SYMBOL.fullmatch(symbol)]
    for name in paths:
        path = root / name
        if not path.exists():
            problems.append(f"{name} does not exist")
        elif path.is_dir():
            if symbols:
                problems.append(f"{name} is a folder, which defines no symbol")
        else:
            for symbol in symbols:
                defined = defines(path, symbol)
                if defined is None:
                    problems.append(f"{name}: no rule tells where a {path.suffix} file defines "
                                    f"{symbol}")
                elif not defined:
                    mentioned = symbol.split("::")[-1] in path.read_text(encoding="utf-8")
                    problems.append(f"{name} does not define {symbol}" +
                                    (" (only mentions it)" if mentioned else ""))
    return problems


def main() -> int:
    readme_path = pathlib.Path(sys.argv[1])
    root = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else readme_path.parent
    rows = map_rows(readme_path.read_text(encoding="utf-8"))
    header = rows[0] if rows else []
    if "Go to" not in header or "Symbol" not in header or len(rows) < 2:
        print(f"{readme_path.name}: no map table (\"## Map\", columns \"Go to\" and \"Symbol\")")
        return 1
    files_at, symbols_at = header.index("Go to"), header.index("Symbol")
    problems = [f"row \"{row[0]}\": {problem}"
                for row in rows[1:]
                for problem in row_problems(row, files_at, symbols_at, root)]
    for problem in problems:
        print(problem)
    print(f"{len(rows) - 1} rows, {len(problems)} problem(s) in the map of {readme_path.name}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
