#pragma once

#include <optional>
#include <string>

// Where a path really leads, as the system resolves it: the settings file may be a symbolic link.

// The path of the file (or folder) at path, as the system resolved it (after links, junctions and
// any redirection), in the form LongForm gives; nothing when it cannot be found out.
std::optional<std::wstring> FinalPathOf(const std::wstring& path);

// What stands at the settings file's path: a symbolic link's final target, when it is one (the
// file really read and written), or a link whose target does not exist.
struct FileKind {
  std::optional<std::wstring> linkTarget;
  bool brokenLink = false;
};
FileKind KindOf(const std::wstring& path);
