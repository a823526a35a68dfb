"""The source folders' layers: a file includes the files of its own folder and of the folders its
layer lists, never of a folder above it, so that no two folders include each other. An include is
resolved as the compiler resolves it (beside the including file, then from the source folder), so
that a path such as "../posix/X.h" is judged by the folder it reaches. Prints each include that
breaks a layer or names no file of the source folder (and any folder without a layer) and exits
non-zero. A file that carries a platform's suffix (_posix, _win32) must sit in that platform's folder,
and every file of a platform's folder must carry its suffix; a file outside the platforms' folders
includes no header that only one platform has (iconv.h, unistd.h, windows.h, ...): what only one
build compiles is shown by where it sits. A folder that is missing or holds no source file is a
problem too: a check of nothing would pass.

    check_layers.py <the TavimoMigration folder>
"""
import pathlib
import re
import sys

# Each folder and what it may include, lowest layer first. A platform's files sit in a folder of
# their own named after it and carry its suffix; the entry points at the top are the one exception.
LAYERS = {
    "text": set(),  # text conversion: UTF-8, code page 932, UTF-16, numbers
    "text/posix": {"text"},  # the conversions through iconv
    "text/win32": {"text"},  # wide characters, as the Windows calls take them
    # The seam (SettingsFile, its failures, where the file is) and the entry text, sections, keys.
    "settings": {"text"},
    "settings/engine": {"settings", "text"},  # our portable engine, pure: it reads through a seam
    "settings/posix": {"settings", "settings/engine", "text"},  # the native edge: lock, save
    "settings/win32": {"settings", "text", "text/win32"},  # the Windows adapter: profile routines
    "channels": {"settings", "text"},  # the channel list: migration, presets
    "messages": {"settings", "text"},  # every text the user reads, and the failure message
    "messages/posix": {"messages", "text"},  # errno in words
    # GetLastError() in words, with the adapter's groups of codes.
    "messages/win32": {"messages", "settings/win32", "text", "text/win32"},
    "prompt": set(),  # the prompt seam: ask Yes or No, show an error
    "prompt/posix": {"prompt", "text"},  # the terminal
    "prompt/win32": {"prompt", "text", "text/win32"},  # message boxes
    "win32": set(),  # the Windows executable's own: DLL search, terminate handler, resources
    # The question flow, and the entry points that each put one platform's pieces together.
    ".": {"channels", "messages", "prompt", "prompt/posix", "prompt/win32", "settings", "text",
          "win32"},
}
PLATFORMS = ("posix", "win32")
ENTRY_POINTS = {"main_posix.cpp", "main_win32.cpp"}
# System headers that only one platform's toolchain has: glibc's and Linux's, or the Windows SDK's.
PLATFORM_HEADERS = re.compile(
    r"(iconv|unistd|fcntl|termios|poll|dirent|pthread|acl/.*|attr/.*|sys/(?!types\.h).*)\.h"
    r"|(windows|aclapi|accctrl|sddl|shlwapi|shlobj|shellapi|winbase|winnt|winerror|objbase)\.h",
    re.I)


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
    sources = [path for path in sorted(root.rglob("*")) if path.suffix in (".h", ".cpp")]
    if not root.is_dir():
        problems.append(f"{root}: no such folder")
    elif not sources:
        problems.append(f"{root}: no source file (.h, .cpp) to check")
    for source in sources:
        folder = source.parent.relative_to(root).as_posix()
        if folder not in LAYERS:
            problems.append(f"{folder}: a folder without a layer")
            continue
        problem = platform_problem(folder, source.name)
        if problem:
            problems.append(problem)
        text = source.read_text(encoding="utf-8")
        portable = not any(part in PLATFORMS for part in folder.split("/")) and not (
            folder == "." and source.name in ENTRY_POINTS)
        for system in re.findall(r"^#include <([^>]+)>", text, re.M):
            if portable and PLATFORM_HEADERS.fullmatch(system):
                problems.append(f"{source.relative_to(root)} includes <{system}>, "
                                "which one platform only has")
        for included in re.findall(r'^#include "([^"]+)"', text, re.M):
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
