"""What the tests of the release and of the message boxes compare with, read from the sources
themselves: the version and its day in CMakeLists.txt and the texts the tool shows on Windows
(the questions and the operations' failures in ConfirmAndRun.cpp, the causes and what to do in
AdviceText.h, FailureMessage.cpp and SystemErrorText_win32.cpp).

    program_texts.py NAME    prints the text of the constant NAME
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = ["app/ConfirmAndRun.cpp", "messages/AdviceText.h", "messages/FailureMessage.cpp",
           "messages/win32/SystemErrorText_win32.cpp"]

_LITERAL = re.compile(r'u"((?:[^"\\]|\\.)*)"')
_CONSTANT = re.compile(r'constexpr std::u16string_view (k\w+) =((?:\s*u"(?:[^"\\]|\\.)*")+);')
# Texts the tests name: a source that loses one of them is a test to update, not a text to skip.
_NAMED = {"kCaption", "kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed",
          "kBsPresetsFailed", "kSettingsFileLabel", "kFileUnreadable", "kValueTooLong",
          "kValueTooLongAdvice", "kPathTooLong", "kPathTooLongAdvice", "kFileInUseAdvice"}


def project_version() -> str:
    """The version of project() in CMakeLists.txt, such as "1.0.0"."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(TavimoMigration VERSION (\d+\.\d+\.\d+)", text).group(1)


def version_date() -> str:
    """The day of that version, TAVIMO_VERSION_DATE in CMakeLists.txt, such as "2026-12-13"."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"set\(TAVIMO_VERSION_DATE (\d{4}-\d{2}-\d{2})\)", text).group(1)


def _unescape(literal: str) -> str:
    if re.search(r"\\[^n]", literal):
        raise ValueError(f"escape other than \\n in {literal!r}")
    return literal.replace("\\n", "\n")


def message_texts() -> dict[str, str]:
    """The caption, questions and failure texts of the message boxes, by constant name."""
    texts = {}
    for name in SOURCES:
        source = (ROOT / "TavimoMigration" / name).read_text(encoding="utf-8")
        found = {
            constant: "".join(_unescape(part) for part in _LITERAL.findall(literals))
            for constant, literals in _CONSTANT.findall(source)
        }
        if not found or set(found) & set(texts):
            raise ValueError(f"{name}: no texts, or names used twice: {sorted(found)}")
        texts.update(found)
    if not _NAMED <= set(texts):
        raise ValueError(f"the sources lack the texts {sorted(_NAMED - set(texts))}")
    return texts


if __name__ == "__main__":
    sys.stdout.write(message_texts()[sys.argv[1]])
