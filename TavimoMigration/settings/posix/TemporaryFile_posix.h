#pragma once

#include <filesystem>
#include <string>

#include "settings/posix/DiskCalls_posix.h"
#include "settings/posix/FileDescriptor_posix.h"
#include "settings/posix/OpenedFile_posix.h"

// A new file beside opened's file, to be renamed over it, through opened's disk calls. It is
// readable by its owner only until it is given other permissions. Where the file system allows
// it, it has no name until just before the rename (O_TMPFILE), so that a run killed before then
// leaves nothing behind; elsewhere it is created under a random name, exclusively, and the
// signals that end a run from outside (SIGINT, SIGTERM, SIGHUP) remove it before the run ends.
// Destroyed before it was committed, it leaves nothing behind.
//
// Its life, one state after the other: Open (written through descriptor()), Flushed (on disk,
// ready to be renamed), Committed (in opened's place). A step out of turn is a logic_error.
class TemporaryFile {
 public:
  // Throws SettingsFileError.
  explicit TemporaryFile(const OpenedFile& opened);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  int descriptor() const;  // open for writing, while Open
  // Flushes what was written to disk. Throws SettingsFileError.
  void Flush();
  // Renames the file over opened's path and flushes the folder that opened holds: the last step
  // of a save. Throws SettingsFileChanged, and leaves the path as it is, when the path no longer
  // names the opened file unchanged. Once renamed, the file is saved: a folder that cannot be
  // flushed is no failure (see the definition).
  void Commit(const OpenedFile& opened);

 private:
  enum class State { Open, Flushed, Committed };

  void Expect(State state) const;  // a logic_error in any other
  int OpenUnnamed() const;  // as the disk's open, with errno EOPNOTSUPP where it cannot be named
  void Name();              // gives an unnamed file a name of its own

  const DiskCalls& disk_;
  State state_ = State::Open;
  std::filesystem::path folder_;
  std::string pattern_;  // its name, if it needs one: ".name.XXXXXX", the X random
  std::string name_;     // empty while the file has none
  FileDescriptor file_;
};
