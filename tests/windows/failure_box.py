"""Checks one error box of the tool against the texts of its sources: the whole text, as
BoxText.exe read it from the box, and the beginning of it that Wine's trace of the box shows
(WINEDEBUG=+msgbox, MSGBOX_OnInit). Prints the difference and exits non-zero when they disagree.

    failure_box.py <case> <operation> <box text file> <Wine log> <settings file as Windows names it> \
      [<the file the cause names, as Windows names it>]

case: held (another program holds the file open: our words for code 32's class, whatever the
system's language), held-english (the same, with an English display language: no English word
in the box), turn-held (another program holds the lock of the tool's turn), long-value, long-path,
not-a-file, utf8-bom, utf16be-bom, code-page and code-page-missing (Wine's code page 1252),
read-only, stopped-in-place (an earlier run stopped while it wrote over the file: the file may be
damaged, the kept version named under the cause); operation: migration or presets.
"""
import re
import sys

from program_texts import message_texts

T = message_texts()


def noted(sentence: str, note: str) -> str:
    """A sentence with a note in brackets before its full stop, as the tool writes it."""
    return sentence.removesuffix("。") + f"（{note}）。"


def numbered(sentence: str, code: int) -> str:
    """A sentence with the code's number before its full stop, as the tool writes it."""
    return noted(sentence, f"エラー {code}")


def expected_lines(case: str, operation: str, path: str, named: str) -> list:
    """The box's lines: the four parts, set apart by blank lines, each after its mark; under the
    cause, the line naming its detail (named) where it has one; a step may take two lines."""
    failed = T["kMigrationFailed"] if operation == "migration" else T["kBsPresetsFailed"]
    unchanged = T["kFileUnchanged"]
    # The file's read refused at the opening (sharing violation, 32): our own words for the
    # code's class, whatever the system's language, and the programs that use the file to close.
    # (Access denied there is the access rights', so the opening does not wait as the later calls
    # do.)
    held = ([T["kFileUnreadable"] + numbered(T["kInUse"], 32) + unchanged],
            T["kCloseOtherProgramsAdvice"])
    cause, advice = {
        "held": held,
        "held-english": held,
        # The turn's lock refused past the wait (sharing violation, 32): our words, with the code.
        "turn-held": ([numbered(T["kTurnHeld"], 32) + unchanged], T["kTurnHeldAdvice"]),
        "long-value": ([T["kValueTooLong"] + unchanged, T["kValueLabel"] + "[Channel] Entry07"],
                       T["kValueTooLongAdvice"]),
        "long-path": ([T["kPathTooLong"] + unchanged], T["kPathTooLongAdvice"]),
        "not-a-file": ([T["kNotRegularFile"] + T["kNothingChanged"]], T["kNotRegularFileAdvice"]),
        "utf8-bom": ([T["kUtf8ByteOrderMark"] + unchanged], T["kByteOrderMarkAdvice"]),
        "utf16be-bom": ([T["kUtf16BeByteOrderMark"] + unchanged], T["kByteOrderMarkAdvice"]),
        "code-page": ([noted(T["kCodePageNotJapanese"], "コード ページ 1252") + unchanged],
                      T["kCodePageNotJapaneseAdvice"]),
        "code-page-missing": ([noted(T["kCodePageNotJapanese"], "コード ページ 1252") + unchanged],
                              T["kCodePageNotJapaneseAdvice"]),
        "read-only": ([T["kReadOnlyFile"] + unchanged], T["kReadOnlyFileAdvice"]),
        "stopped-in-place": ([T["kInterruptedSave"] + T["kFileMayBeDamaged"],
                              T["kTemporaryFileLabel"] + named],
                             T["kRestoreBackupAdvice"] + "\n" + T["kInterruptedSaveAdvice"]),
    }[case]
    return "\n".join([failed, "", T["kCauseLabel"] + cause[0], *cause[1:], "",
                      T["kAdviceLabel"] + advice, "", T["kSettingsFileLabel"] + path]).split("\n")


def english_words(box: str) -> list:
    """The Latin words of the box's parts before the path that none of the program's texts has:
    the system's, in English."""
    own = set(re.findall(r"[A-Za-z]+", "\n".join(T.values())))
    return [word for word in re.findall(r"[A-Za-z]+", "\n\n".join(box.split("\n\n")[:-1]))
            if word not in own]


def traced_texts(log: str) -> list:
    """The box texts in Wine's trace, decoded: L"…" with \\n and \\XXXX escapes, cut with "…"."""
    texts = []
    for literal in re.findall(r'MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', log):
        texts.append(re.sub(r"\\(n|r|t|\\|\"|[0-9a-f]{4})", lambda m: {
            "n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}.get(m[1]) or chr(int(m[1], 16)),
            literal))
    return texts


def main() -> int:
    case, operation, box_file, log_file, path, *named = sys.argv[1:]
    box = open(box_file, encoding="utf-8").read()
    lines = box.split("\n")
    want = expected_lines(case, operation, path, "".join(named))
    problems = []
    if len(lines) != len(want):
        problems.append(f"{len(lines)} lines, want {len(want)}")
    for number, (line, expected) in enumerate(zip(lines, want), 1):
        if line != expected:
            problems.append(f"line {number}: {line!r}, want {expected!r}")
    if case.endswith("-english") and english_words(box):
        problems.append(f"English in the box: {english_words(box)}")
    traced = [text for text in traced_texts(open(log_file, encoding="utf-8", errors="replace").read())
              if text.startswith(lines[0])]
    if not traced or not any(box.startswith(text) for text in traced):
        problems.append(f"Wine's trace of the box does not begin the box's text: {traced!r}")
    for problem in problems:
        print(f"    {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
