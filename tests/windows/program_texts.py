"""What the tests of the release compare with, read from the sources themselves: the version in
CMakeLists.txt and the texts the tool shows (ConfirmAndRun.cpp)."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]

_LITERAL = re.compile(r'u"((?:[^"\\]|\\.)*)"')
_CONSTANT = re.compile(r'constexpr std::u16string_view (k\w+) =((?:\s*u"(?:[^"\\]|\\.)*")+);')


def project_version() -> str:
    """The version of project() in CMakeLists.txt, such as "1.0.0"."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(TavimoMigration VERSION (\d+\.\d+\.\d+)", text).group(1)


def _unescape(literal: str) -> str:
    if re.search(r"\\[^n]", literal):
        raise ValueError(f"escape other than \\n in {literal!r}")
    return literal.replace("\\n", "\n")


def message_texts() -> dict[str, str]:
    """The caption, questions and error texts of the message boxes, by constant name."""
    source = (ROOT / "TavimoMigration" / "ConfirmAndRun.cpp").read_text(encoding="utf-8")
    texts = {
        name: "".join(_unescape(part) for part in _LITERAL.findall(literals))
        for name, literals in _CONSTANT.findall(source)
    }
    expected = {"kCaption", "kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed",
                "kBsPresetsFailed", "kSettingsFileLabel"}
    if set(texts) != expected:
        raise ValueError(f"ConfirmAndRun.cpp has the texts {sorted(texts)}, not {sorted(expected)}")
    return texts
