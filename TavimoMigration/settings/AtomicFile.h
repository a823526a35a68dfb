#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "settings/ByteSource.h"
#include "settings/FileDescriptor.h"
#include "settings/OpenedFile.h"

// The new contents of a file, written beside it and then renamed over it. It is readable by its
// owner only until it gets the opened file's permissions. Where the file system allows it, it has
// no name until just before the rename (O_TMPFILE), so that a run killed before then leaves
// nothing behind; elsewhere it is created under a random name, exclusively. Destroyed before it
// was committed, it leaves nothing behind.
class TemporaryFile {
 public:
  // In the folder of target. Throws SettingsFileError.
  explicit TemporaryFile(const std::filesystem::path& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Writes the pieces, those of the source copied from it; gives the file what opened had
  // (permissions, owner when run as root, access control list, extended attributes) or, for a
  // file that did not exist, the permissions any program here would give it; flushes it to disk.
  void Write(std::span<const FilePiece> pieces, const ByteSource& source, const OpenedFile& opened);
  // Renames the file over opened's path and flushes the folder: the last step of a save. Throws
  // SettingsFileChanged, and leaves the path as it is, when the path no longer names the opened
  // file unchanged.
  void Commit(const OpenedFile& opened);

 private:
  enum class State { Created, Written, Committed };

  void Name();  // gives an unnamed file a name of its own

  State state_ = State::Created;
  std::filesystem::path folder_;
  std::string pattern_;  // its name, if it needs one: ".name.XXXXXX", the X random
  std::string name_;     // empty while the file has none
  FileDescriptor file_;
};

// Replaces opened's file with the pieces, all or nothing. A file that may not be written to is
// not replaced behind its back (the rename would not ask). Throws SettingsFileChanged when
// another program changed the file since it was opened, SettingsFileError when the save failed;
// the file is then left as it is.
void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source);
