"""What the tests of the release and of the message boxes compare with, read from the sources
themselves: the version and its day in CMakeLists.txt and the texts the tool shows, from their one
home, TavimoMigration/messages/ (the caption, questions and operations' failures in
PromptTexts.h, the causes and what to do in the other files), each text once.

    program_texts.py NAME    prints the text of the constant NAME
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
MESSAGES = ROOT / "TavimoMigration" / "messages"

_LITERAL = re.compile(r'u"((?:[^"\\]|\\.)*)"')
_CONSTANT = re.compile(r'constexpr std::u16string_view (k\w+) =((?:\s*u"(?:[^"\\]|\\.)*")+);')
# Texts the tests name: a source that loses one of them is a test to update, not a text to skip.
_NAMED = {"kCaption", "kMigrationQuestion", "kBsPresetsQuestion", "kMigrationFailed",
          "kBsPresetsFailed", "kSettingsFileLabel", "kFileUnchanged", "kFileUnreadable",
          "kValueTooLong", "kValueTooLongAdvice", "kPathTooLong", "kPathTooLongAdvice",
          "kCloseOtherProgramsAdvice", "kHeldByAnotherProgram", "kHeldByAnotherProgramAdvice",
          "kTurnHeld", "kTurnHeldAdvice"}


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
    """Every text the tool shows, by constant name: the caption, questions, causes and advice."""
    texts = {}
    for source in sorted(MESSAGES.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        found = {
            constant: "".join(_unescape(part) for part in _LITERAL.findall(literals))
            for constant, literals in _CONSTANT.findall(source.read_text(encoding="utf-8"))
        }
        if set(found) & set(texts):
            raise ValueError(f"{source.name}: names used twice: {sorted(set(found) & set(texts))}")
        texts.update(found)
    if not _NAMED <= set(texts):
        raise ValueError(f"the sources lack the texts {sorted(_NAMED - set(texts))}")
    twice = sorted(name for name, text in texts.items() if list(texts.values()).count(text) > 1)
    if twice:
        raise ValueError(f"texts written twice: {twice}")
    return texts


if __name__ == "__main__":
    sys.stdout.write(message_texts()[sys.argv[1]])
