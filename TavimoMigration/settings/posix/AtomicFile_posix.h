#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "settings/engine/ByteSource.h"
#include "settings/posix/DiskCalls_posix.h"
#include "settings/posix/FileDescriptor_posix.h"
#include "settings/posix/OpenedFile_posix.h"

// The new contents of a file, written beside it and then renamed over it. It is readable by its
// owner only until it gets the opened file's permissions. Where the file system allows it, it has
// no name until just before the rename (O_TMPFILE), so that a run killed before then leaves
// nothing behind; elsewhere it is created under a random name, exclusively, and the signals that
// end a run from outside (SIGINT, SIGTERM, SIGHUP) remove it before the run ends. Destroyed before
// it was committed, it leaves nothing behind.
class TemporaryFile {
 public:
  // In the folder of opened's file, through its disk calls. Throws SettingsFileError.
  explicit TemporaryFile(const OpenedFile& opened);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Writes the pieces, those of the source copied from it; gives the file what opened had
  // (permissions, owner when run as root, access control list, extended attributes) or, for a
  // file that did not exist, the permissions any program here would give it; flushes it to disk.
  void Write(std::span<const FilePiece> pieces, const ByteSource& source, const OpenedFile& opened);
  // Renames the file over opened's path and flushes the folder that opened holds: the last step of
  // a save. Throws
  // SettingsFileChanged, and leaves the path as it is, when the path no longer names the opened
  // file unchanged. Once renamed, the file is saved: a folder that cannot be flushed is no
  // failure (see the definition).
  void Commit(const OpenedFile& opened);

 private:
  enum class State { Created, Written, Committed };

  int OpenUnnamed() const;  // as the disk's open, with errno EOPNOTSUPP where it cannot be named
  void Name();              // gives an unnamed file a name of its own

  const DiskCalls& disk_;
  State state_ = State::Created;
  std::filesystem::path folder_;
  std::string pattern_;  // its name, if it needs one: ".name.XXXXXX", the X random
  std::string name_;     // empty while the file has none
  FileDescriptor file_;
};

// Replaces opened's file with the pieces, all or nothing. A file that may not be written to is
// not replaced behind its back (the rename would not ask). Throws SettingsFileChanged when
// another program changed the file since it was opened, SettingsFileError when the save failed;
// the file is then left as it is. Every call on the file system goes through opened's disk calls.
void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source);
