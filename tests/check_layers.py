"""The source folders' layers: a file includes the files of its own folder and of the folders its
layer lists, never of a folder above it, so that no two folders include each other. An include is
resolved as the compiler resolves it (beside the including file, then from the source folder), so
that a path such as "../posix/X.h" is judged by the folder it reaches. Prints each include that
breaks a layer or names no file of the source folder (and any folder without a layer) and exits
non-zero. A file that carries a platform's suffix (_posix, _win32) must sit in that platform's folder,
and every file of a platform's folder must carry its suffix.

    check_layers.py <the TavimoMigration folder>
"""
import pathlib
import re
import sys

# Each folder and what it may include, lowest layer first. A platform's files sit in a folder of
# their own named after it and carry its suffix; the entry points at the top are the one exception.
LAYERS = {
    "text": set(),  # text conversion: UTF-8, code page 932, UTF-16, numbers
    "text/win32": {"text"},  # wide characters, as the Windows calls take them
    "settings": {"text"},  # the seam: SettingsFile, its failures, where the file is
    "settings/engine": {"settings", "text"},  # our portable engine, pure: it reads through a seam
    "settings/posix": {"settings", "settings/engine", "text"},  # the native edge: lock, save
    "settings/win32": {"settings", "text", "text/win32"},  # the Windows adapter: profile routines
    "channels": {"settings", "text"},  # the channel list: entry text, migration, presets
    "messages": {"settings", "text"},  # every text the user reads, and the failure message
    "messages/posix": {"messages", "text"},  # errno in words
    "messages/win32": {"messages", "text", "text/win32"},  # GetLastError() in words
    "prompt": set(),  # the prompt seam: ask Yes or No, show an error
    "prompt/posix": {"prompt", "text"},  # the terminal
    "prompt/win32": {"prompt", "text", "text/win32"},  # message boxes
    "app": {"channels", "messages", "prompt", "settings", "text"},  # question flow, the file's place
    "win32": set(),  # the Windows executable's own: DLL search, terminate handler, resources
    # The entry points: each puts one platform's pieces together.
    ".": {"app", "messages", "prompt", "prompt/posix", "prompt/win32", "settings", "win32"},
}
PLATFORMS = ("posix", "win32")
ENTRY_POINTS = {"main_posix.cpp", "main_win32.cpp"}


def platform_problem(folder: str, name: str) -> str | None:
    """Why a file's name and folder disagree on its platform, or None."""
    stem = pathlib.PurePosixPath(name).stem
    named = next((p for p in PLATFORMS if stem.endswith("_" + p)), None)
    placed = next((p for p in PLATFORMS if folder.split("/")[-1] == p), None)
    if named == placed or (folder == "." and name in ENTRY_POINTS):
        return None
    if placed:
        return f"{folder}/{name}: a file of the {placed} folder without its suffix _{placed}"
    return f"{folder}/{name}: a {named} file outside a {named} folder"


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    problems = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        folder = source.parent.relative_to(root).as_posix()
        if folder not in LAYERS:
            problems.append(f"{folder}: a folder without a layer")
            continue
        problem = platform_problem(folder, source.name)
        if problem:
            problems.append(problem)
        for included in re.findall(r'^#include "([^"]+)"', source.read_text(encoding="utf-8"), re.M):
            found = [path.resolve() for path in (source.parent / included, root / included)
                     if path.is_file()]
            if not found or not found[0].is_relative_to(root):
                problems.append(f"{source.relative_to(root)} includes {included}, no file of the folder")
                continue
            target = found[0].parent.relative_to(root).as_posix()
            if target != folder and target not in LAYERS[folder]:
                problems.append(f"{source.relative_to(root)} includes {included}")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problem(s) in the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
