"""The source folders' layers: a file includes the files of its own folder and of the folders its
layer lists, never of a folder above it, so that no two folders include each other. An include is
resolved as the compiler resolves it (beside the including file, then from the source folder), so
that a path such as "../posix/X.h" is judged by the folder it reaches. Prints each include that
breaks a layer or names no file of the source folder (and any folder without a layer) and exits
non-zero.

    check_layers.py <the TavimoMigration folder>
"""
import pathlib
import re
import sys

# Each folder and what it may include, lowest layer first.
LAYERS = {
    "text": set(),  # text conversion: UTF-8, code page 932, UTF-16, wide characters, numbers
    "settings": set(),  # the seam: SettingsFile, its failures, where the file is
    "settings/engine": {"settings", "text"},  # our portable engine, pure but for pread
    "settings/posix": {"settings", "settings/engine", "text"},  # the native edge: lock, save
    "settings/win32": {"settings", "text"},  # the Windows adapter: the profile routines
    "channels": {"settings", "text"},  # the channel list: entry text, migration, presets
    ".": {"channels", "settings", "text"},  # entry points, question flow, failure messages
}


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
    print(f"{len(problems)} include(s) across layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
