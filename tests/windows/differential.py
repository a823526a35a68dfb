#!/usr/bin/env python3
"""Runs settings files and operations through our own engine (the native probe) and through the
platform's profile routines (the Windows probe under Wine), and compares every value read back.

usage: differential.py <native ProfileProbe> <ProfileProbe.exe>
environment: FILES (generated files, 300 unless set), SEED (a number; a fresh one unless set)
Needs WINEPREFIX etc. from tests/windows/wine-prefix.sh (a Japanese locale: code page 932).

The files are a hand-written table (tests/windows/differential_cases.py) and FILES generated ones
(tests/windows/generated_cases.py). Each file goes through three runs:
  1. both probes read every key, apply the writes and read every key again: the values must agree;
  2. the file our engine wrote is read back through the platform: it must give what the
     platform's own writes gave, so the written values and every other key's old value.
Wine rewrites whole files in its own layout, so values are compared, not bytes.

Where Wine is known to read files unlike Windows (WINE_DIFFERENCES), a disagreement is reported
and not failed, provided it goes away when the file is rewritten into a form that means the same
on Windows and that Wine reads as Windows does, and our engine reads both forms alike. A
disagreement no rule explains fails, printed with a reproduction cut down to what it needs.
A file that starts with a UTF-8 byte-order mark must be refused by the Windows build (the platform
would read the mark as part of the first line) and is counted apart; one it opens fails.
"""
import os
import random
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from differential_cases import TABLE  # noqa: E402
from generated_cases import generate_case  # noqa: E402
from wine_differences import (WINE_DIFFERENCES, file_lines, joined_lines,  # noqa: E402
                              starts_with_utf8_mark)


def to_hex(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join("%02X%02X" % (data[i + 1], data[i]) for i in range(0, len(data), 2))


def from_hex(hex_text):
    data = bytes.fromhex("".join(hex_text[i + 2:i + 4] + hex_text[i:i + 2]
                                 for i in range(0, len(hex_text), 4)))
    return data.decode("utf-16-le", "surrogatepass")


class Outcome:
    """What one probe made of one file: the values read before the writes, whether each write
    and the save succeeded, and the values read afterwards."""

    def __init__(self):
        self.before = []
        self.writes = []
        self.saved = None
        self.after = []
        self.opened = True

    def values(self):
        return (self.opened, self.before, self.after)


def operations_text(case, path, before=True, writes=True):
    lines = ["file\t" + path]
    reads = ["read\t%s\t%s" % (to_hex(section), to_hex(key)) for section, key in case.reads]
    if before:
        lines += reads
    if writes:
        lines += ["write\t%s\t%s\t%s" % tuple(map(to_hex, write)) for write in case.writes]
    # Reads after the first write are answered from the saved file.
    if writes and case.writes:
        lines += reads
    return "\n".join(lines) + "\n"


class Probe:
    def __init__(self, command, on_windows):
        self.command = command
        self.on_windows = on_windows

    def path(self, path):
        # Wine's drive Z: is the root of the Unix file system.
        return "Z:" + str(path).replace("/", "\\") if self.on_windows else str(path)

    def run(self, folder, cases, files, writes=True):
        """Runs cases on files (bytes or None each) in folder; returns one Outcome per case and
        leaves the files as the probe left them."""
        folder.mkdir(parents=True, exist_ok=True)
        windows_folder = self.path(folder)
        separator = "\\" if self.on_windows else "/"
        operations = []
        for index, (case, data) in enumerate(zip(cases, files)):
            settings = folder / ("%05d.ini" % index)
            if settings.exists():
                settings.unlink()
            if data is not None:
                settings.write_bytes(data)
            operations.append(operations_text(case, windows_folder + separator + settings.name,
                                              writes=writes))
        (folder / "operations.txt").write_text("".join(operations), encoding="ascii")
        result = subprocess.run(
            self.command + [windows_folder + separator + "operations.txt"],
            capture_output=True, timeout=600)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (self.command, result.stderr.decode(errors="replace")))
        outcomes = []
        for line in result.stdout.decode("ascii").replace("\r\n", "\n").split("\n"):
            word, _, rest = line.partition(" ")
            if word == "file":
                outcomes.append(Outcome())
                reads_left = len(cases[len(outcomes) - 1].reads)
            elif word == "open":
                outcomes[-1].opened = False
            elif word == "write":
                outcomes[-1].writes.append(rest)
            elif word == "save":
                outcomes[-1].saved = rest
            elif word == "read":
                target = outcomes[-1].before if reads_left > 0 else outcomes[-1].after
                target.append(from_hex(rest))
                reads_left -= 1
        if len(outcomes) != len(cases):
            raise RuntimeError("%s answered %d of %d files" % (self.command, len(outcomes), len(cases)))
        for outcome, case in zip(outcomes, cases):
            if not (writes and case.writes):
                outcome.after = list(outcome.before)
        return outcomes

    def files(self, folder, count):
        return [_read_or_none(folder / ("%05d.ini" % index)) for index in range(count)]


def _read_or_none(path):
    return path.read_bytes() if path.exists() else None


def compare(cases, ours, theirs, work, round_name):
    """Both checks for each case; returns per case None (agreement) or a description."""
    files = [case.file for case in cases]
    our_outcomes = ours.run(work / round_name / "ours", cases, files)
    their_outcomes = theirs.run(work / round_name / "theirs", cases, files)
    written = ours.files(work / round_name / "ours", len(cases))
    # The file our engine wrote, read through the platform.
    read_back = theirs.run(work / round_name / "read-back", cases, written, writes=False)
    results = []
    for case, our, their, back in zip(cases, our_outcomes, their_outcomes, read_back):
        problems = []
        if our.values() != their.values():
            problems.append(("values", our, their))
        elif case.writes and back.after != their.after:
            problems.append(("read back", back, their))
        results.append(problems)
    return results, our_outcomes, their_outcomes, read_back


def describe(case, problems, our, their, back):
    lines = ["  file: %r" % _shortened(case.file)]
    for write in case.writes:
        lines.append("  write [%r] %r = %r" % tuple(_shortened(part) for part in write))
    lines.append("  ours:  writes %s, save %s" % (our.writes, our.saved))
    lines.append("  Wine:  writes %s, save %s" % (their.writes, their.saved))
    for kind, _, _ in problems:
        if kind == "values":
            for index, (section, key) in enumerate(case.reads):
                for stage, mine, platform in (("before the writes", our.before, their.before),
                                              ("after the writes", our.after, their.after)):
                    if index < len(mine) and index < len(platform) and mine[index] != platform[index]:
                        lines.append("  read [%r] %r %s: ours %r, Wine %r" % (
                            section, key, stage, _shortened(mine[index]), _shortened(platform[index])))
            if not our.opened or not their.opened:
                lines.append("  opened: ours %s, Wine %s" % (our.opened, their.opened))
        else:
            lines.append("  our file read through Wine: %r" % _shortened(back.written_file))
            for index, (section, key) in enumerate(case.reads):
                if back.after[index] != their.after[index]:
                    lines.append("  read [%r] %r from our file: Wine %r, Wine's own writes %r" % (
                        section, key, _shortened(back.after[index]), _shortened(their.after[index])))
    return "\n".join(lines)


class _Elided:
    """A long file or value as printed: its start and end, and how long it is in all."""

    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return "%r ... %r (%d in all)" % (self.value[:80], self.value[-20:], len(self.value))


def _shortened(value):
    if value is not None and len(value) > 200:
        return _Elided(value)
    return value


def _applying(case):
    return {difference.name for difference in WINE_DIFFERENCES if difference.applies(case)}


def _smaller_cases(case):
    """The case with a run of lines or one write left out, largest cuts first."""
    lines = file_lines(case.file)
    size = max(len(lines) // 2, 1)
    while lines and size >= 1:
        for start in range(0, len(lines), size):
            yield case.replaced(file=joined_lines(case.file, lines[:start] + lines[start + size:]))
        size //= 2
    for index in range(len(case.writes)):
        yield case.replaced(writes=case.writes[:index] + case.writes[index + 1:])


def shrink(case, problems, ours, theirs, work):
    """Cuts a failing case down to what it needs to fail: the reads that disagree, then as few
    lines and writes as still fail, without a difference of Wine's that did not apply before."""
    our, their = problems[0][1], problems[0][2]
    mine = our.before + our.after
    platform = their.before + their.after
    count = len(case.reads)
    failing = {index % count for index in range(len(mine))
               if index < len(platform) and mine[index] != platform[index]}
    if failing:
        case = case.replaced(reads=[read for index, read in enumerate(case.reads) if index in failing])
    allowed = _applying(case)
    for round_number in range(40):
        candidates = [candidate for candidate in _smaller_cases(case)
                      if _applying(candidate) <= allowed]
        if not candidates:
            break
        results = compare(candidates, ours, theirs, work, "shrink-%d" % round_number)[0]
        smaller = next((candidate for candidate, problems in zip(candidates, results) if problems),
                       None)
        if smaller is None:
            break
        case = smaller
    return case


# Failures cut down to a minimal reproduction (each costs a few runs of both probes).
SHRUNK_FAILURES = 5


def shrunk_description(case, problems, ours, theirs):
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        small = shrink(case, problems, ours, theirs, work)
        results, our_outcomes, their_outcomes, read_back = compare([small], ours, theirs, work, "small")
        read_back[0].written_file = ours.files(work / "small" / "ours", 1)[0]
        return "  cut down to:\n" + describe(small, results[0], our_outcomes[0], their_outcomes[0],
                                              read_back[0])


def main():
    native, windows = sys.argv[1], sys.argv[2]
    count = os.environ.get("FILES", "300")
    seed = os.environ.get("SEED", str(random.SystemRandom().randrange(10 ** 9)))
    if not (count.isascii() and count.isdigit()) or int(count) == 0:
        sys.exit("differential.py: FILES must be a number of files, at least 1 (was %r)" % count)
    if not (seed.isascii() and seed.isdigit()):
        sys.exit("differential.py: SEED must be a number (was %r)" % seed)
    count, seed = int(count), int(seed)
    print("# %d hand-written files, %d generated (FILES=%d SEED=%d)" % (len(TABLE), count, count, seed))
    cases = list(TABLE) + [generate_case(seed, index) for index in range(count)]
    ours = Probe([native], on_windows=False)
    theirs = Probe(["wine", windows], on_windows=True)
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        results, our_outcomes, their_outcomes, read_back = compare(cases, ours, theirs, work, "run")
        written = ours.files(work / "run" / "ours", len(cases))
        for outcome, data in zip(read_back, written):
            outcome.written_file = data

        # Disagreements that a known difference of Wine's may explain: the same case on the file
        # rewritten, once for every difference that applies.
        suspects = [index for index, problems in enumerate(results) if problems]
        explanations = {}
        rewritten_cases, origins = [], []
        for index in suspects:
            case = cases[index]
            if starts_with_utf8_mark(case.file):
                continue
            applying = [difference for difference in WINE_DIFFERENCES if difference.applies(case)]
            if applying:
                rewritten = case
                for difference in applying:
                    rewritten = difference.rewrite(rewritten)
                rewritten_cases.append(rewritten)
                origins.append((index, applying))
        if rewritten_cases:
            rewritten_results, rewritten_ours, _, _ = compare(
                rewritten_cases, ours, theirs, work, "rewritten")
            for (index, applying), problems, our in zip(origins, rewritten_results, rewritten_ours):
                if not problems and our.values() == our_outcomes[index].values():
                    explanations[index] = "; ".join(difference.name for difference in applying)

    passed = failed = known = refused = 0
    for index, case in enumerate(cases):
        if starts_with_utf8_mark(case.file):
            # Our Windows build refuses such a file when it opens it: the platform would read its
            # mark as part of the first line. The native build reads it, so nothing is compared.
            if their_outcomes[index].opened:
                failed += 1
                print("not ok - %s: the Windows build opened a file with a UTF-8 byte-order mark"
                      % case.name)
            else:
                refused += 1
            continue
        if not results[index]:
            passed += 1
            continue
        detail = describe(case, results[index], our_outcomes[index], their_outcomes[index],
                          read_back[index])
        if index in explanations:
            known += 1
            print("ok - %s (differs from Wine where Wine is not Windows: %s)" % (
                case.name, explanations[index]))
        else:
            failed += 1
            print("not ok - %s\n%s" % (case.name, detail))
            if failed <= SHRUNK_FAILURES:
                print(shrunk_description(case, results[index], ours, theirs))
    print("%d agree, %d differ only where Wine is not Windows, %d refused as expected, %d failed"
          " (FILES=%d SEED=%d)" % (passed, known, refused, failed, count, seed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
