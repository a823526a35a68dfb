#pragma once

#include <span>

#include "settings/engine/ByteSource.h"
#include "settings/posix/OpenedFile_posix.h"

// Replaces opened's file with the pieces, all or nothing: written to a TemporaryFile (the pieces
// of the source copied from it), given what opened had (permissions, owner when run as root,
// access control list, extended attributes) or, for a file that did not exist, the permissions
// any program here would give it, flushed and renamed over it. A file that may not be written to
// is not replaced behind its back (the rename would not ask). Throws SettingsFileChanged when
// another program changed the file since it was opened, SettingsFileError when the save failed;
// the file is then left as it is. Every call on the file system goes through opened's disk calls.
void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source);
