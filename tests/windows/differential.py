#!/usr/bin/env python3
"""Runs one table of settings files and operations through our own engine (the native probe) and
through the platform's profile routines (the Windows probe under Wine), and compares every value
read back. Wine rewrites whole files in its own layout, so values are compared, not bytes.

usage: differential.py <native ProfileProbe> <ProfileProbe.exe>
Needs WINEPREFIX etc. from tests/windows/wine-prefix.sh (a Japanese locale: code page 932).
"""
import subprocess
import sys
import tempfile
from pathlib import Path


def cp932(text):
    return text.encode("cp932")


def utf16le(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def utf8_bom(text):
    return b"\xef\xbb\xbf" + text.encode("utf-8")


class Case:
    def __init__(self, name, file, writes=(), reads=(), wine_only=None):
        self.name = name
        self.file = file  # bytes, or None for no file
        self.writes = list(writes)  # (section, key, value)
        self.reads = list(reads)  # (section, key)
        # Where Wine is known to behave unlike Windows: a disagreement is reported, not failed.
        self.wine_only = wine_only


def keys(section, *names):
    return [(section, name) for name in names]


CASES = [
    Case("quotes", cp932('[S]\r\nd="a b"\r\ns=\'c\'\r\nm="x\'\r\ne=""\r\nq=""y""\r\nlone="\r\n'),
         reads=keys("S", "d", "s", "m", "e", "q", "lone")),
    Case("spaces and tabs", cp932(" \t[ S ]\t\r\n  k1 =  v 1 \t\r\n\tk2\t=\tv2\r\nk3=   \r\n"),
         reads=keys("S", "k1", "k2", "k3")),
    Case("case of names", cp932("[cHaNnEl]\r\nENTRY00=a\r\n"),
         writes=[("Channel", "entry00", "b"), ("CHANNEL", "Entry01", "c")],
         reads=keys("channel", "Entry00", "ENTRY01")),
    Case("duplicate sections and keys", cp932("[S]\r\nk=1\r\nk=2\r\n[T]\r\nk=t\r\n[s]\r\nk=3\r\nz=4\r\n"),
         reads=keys("S", "k", "z") + keys("T", "k")),
    Case("duplicates written", cp932("[S]\r\nk=1\r\nk=2\r\n"),
         writes=[("S", "k", "new")], reads=keys("S", "k")),
    Case("comments", cp932("; top\r\n[S]\r\n;k=commented\r\nk=v ; not a comment\r\n# hash=x\r\n"),
         reads=keys("S", "k", "# hash")),
    Case("semicolon key line", cp932("[S]\r\n;k=commented\r\n \t;n=too\r\n"),
         reads=keys("S", ";k", "k", ";n"),
         wine_only="On Windows a line starting with ';' (after blanks) is a comment, never found"
         " (Semicolon_Tests of WelliSolutions/IniFileFormatReverseEngineering), as in our engine."),
    Case("lines without equals", cp932("[S]\r\nlonely\r\nk=v\r\nalso lonely\r\n"),
         writes=[("S", "n", "w")], reads=keys("S", "lonely", "k", "n")),
    Case("empty values", cp932("[S]\r\ne=\r\n"),
         writes=[("S", "f", ""), ("S", "e", "")], reads=keys("S", "e", "f", "g")),
    Case("new keys and sections", cp932("[A]\r\na=1\r\n\r\n[B]\r\nb=2"),
         writes=[("A", "a2", "x"), ("C", "c", "y"), ("C", "d", "z"), ("B", "b2", "w")],
         reads=keys("A", "a", "a2") + keys("B", "b", "b2") + keys("C", "c", "d")),
    Case("no file", None, writes=[("Channel_A", "Entry00", "1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nBS日テレ")],
         reads=keys("Channel_A", "Entry00")),
    Case("line feeds only", cp932("[S]\nk=1\n[T]\nk=2\n"),
         writes=[("S", "k", "9"), ("T", "n", "8")], reads=keys("S", "k") + keys("T", "k", "n")),
    Case("code page 932 trail byte 0x5C", cp932("[表示]\r\n名前=ソフト予約\\n表\r\n"),
         writes=[("表示", "追加", "十\\n能")],
         reads=keys("表示", "名前", "追加")),
    Case("code page 932 channel entries", cp932(
        "[Channel]\r\nEntry00=1\\n101\\n786186481\\nＮＨＫ ＢＳ１\r\nEntry01=3\\n27\\n0\\nBS朝日\r\n"),
         writes=[("Channel_A", "Entry00", "1\\n101\\n786186481\\n0\\n0\\n0\\n0\\n0\\nＮＨＫ ＢＳ１"),
                 ("Channel_B", "Entry09", "1\\n200\\n778584209\\n200\\n0\\n0\\n0\\n0\\nスター・チャンネル")],
         reads=keys("Channel", "Entry00", "Entry01") + keys("Channel_A", "Entry00") +
         keys("Channel_B", "Entry09")),
    Case("UTF-16LE", utf16le("[S]\r\nk = '日テレ' \r\n\r\n[T]\r\nx=1\r\n"),
         writes=[("S", "k", "新"), ("S", "n", "😀"), ("U", "u", "ü")],
         reads=keys("S", "k", "n") + keys("T", "x") + keys("U", "u")),
    Case("UTF-8 byte-order mark", utf8_bom("[S]\r\nk=日本\r\n"),
         writes=[("S", "n", "テレ")], reads=keys("S", "k", "n"),
         wine_only="Windows itself does not recognise a UTF-8 mark: it reads the file in the ANSI code"
         " page, so the first line is not its header there, as in our engine. Wine recognises it."),
    Case("long value", cp932("[S]\r\nk=" + "名" * 3000 + "\r\n"),
         writes=[("S", "w", "x" * 5000)], reads=keys("S", "k", "w")),
]


def operations(case):
    lines = ["write\t%s\t%s\t%s" % write for write in case.writes]
    lines += ["read\t%s\t%s" % read for read in case.reads]
    return "\n".join(lines) + "\n"


def run_probe(command, folder, case, windows_path):
    settings = folder / "Tavimo.ini"
    if case.file is not None:
        settings.write_bytes(case.file)
    (folder / "operations.txt").write_text(operations(case), encoding="utf-8")
    args = [windows_path(settings), windows_path(folder / "operations.txt")]
    result = subprocess.run(command + args, capture_output=True, timeout=60)
    return result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def shortened(output):
    return "\n".join("    " + (line if len(line) <= 120 else line[:117] + "...")
                     for line in output.strip().split("\n"))


def winepath(path):
    return subprocess.run(["winepath", "-w", str(path)], capture_output=True, text=True,
                          check=True).stdout.strip()


def main():
    native, windows = sys.argv[1], sys.argv[2]
    passed = failed = 0
    for case in CASES:
        with tempfile.TemporaryDirectory() as ours, tempfile.TemporaryDirectory() as theirs:
            our_output = run_probe([native], Path(ours), case, str)
            their_output = run_probe(["wine", windows], Path(theirs), case, winepath)
        same = our_output == their_output and "read " in our_output
        if case.wine_only:
            outcome = "agrees with Wine" if same else "differs from Wine, as expected"
            print("ok - %s (%s; %s)" % (case.name, outcome, case.wine_only))
            passed += 1
        elif same:
            print("ok - %s" % case.name)
            passed += 1
        else:
            print("not ok - %s\n  ours:\n%s\n  platform:\n%s" % (
                case.name, shortened(our_output), shortened(their_output)))
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
