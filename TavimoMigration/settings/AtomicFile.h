#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "settings/FileBytes.h"

struct FileContents {
  enum class Status { Read, Missing, Unreadable };
  Status status;
  FileBytes bytes;
};

// Follows symbolic links to the file they finally name, so that a save updates the target and
// keeps the link. A dangling link gives the path it points to.
std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path);

// A missing file is not an error; anything else that stops the read (no permission, a folder,
// an I/O error) is, so that the caller never writes over a file it could not read.
FileContents ReadWholeFile(const std::filesystem::path& path);

// Replaces the file with the pieces, all or nothing: a temporary file beside it is written, flushed
// to disk and given the old file's permissions (and owner, when run as root), then renamed over it.
// The temporary file has no name until just before the rename, where the file system allows it,
// so that a killed run leaves nothing behind. A file that may not be written to is not replaced.
// Pieces that lie in source, the bytes of a mapped file, are copied from that file within the
// kernel. False when the file was left as it was.
bool ReplaceFileAtomically(const std::filesystem::path& path,
                           std::span<const std::string_view> pieces,
                           const FileBytes& source = FileBytes());
