#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <filesystem>
#include <span>
#include <string>

#include "settings/engine/ByteSource.h"
#include "settings/posix/FileDescriptor.h"
#include "settings/posix/OpenedFile.h"

// The calls through which a save meets the file system where file systems differ. FUSE, NFS and
// SMB mounts (an NTFS partition through ntfs-3g among them) may refuse a copy within the kernel or
// an unnamed file, and the save then takes a plainer path; tests give it a fake that refuses, so
// that every path is run.
class DiskCalls {
 public:
  virtual ~DiskCalls() = default;
  // As writev, and as copy_file_range without flags.
  virtual ssize_t Writev(int descriptor, const iovec* parts, int count) const;
  virtual ssize_t CopyFileRange(int from, off_t* offset, int to, std::size_t size) const;
  // A file in folder that has no name yet and can be given one, open for writing; -1 when there
  // is none, errno EOPNOTSUPP, EISDIR or EINVAL when the file system or the kernel has no such
  // files (a named file is used then), any other errno when the folder cannot take a file.
  virtual int OpenUnnamed(const std::filesystem::path& folder) const;
  // As fsync on the folder, opened for it: 0, or -1 with errno set.
  virtual int SyncFolder(const std::filesystem::path& folder) const;

  // The system's own calls, which every save but a test's uses.
  static const DiskCalls& Real();
};

// The new contents of a file, written beside it and then renamed over it. It is readable by its
// owner only until it gets the opened file's permissions. Where the file system allows it, it has
// no name until just before the rename (O_TMPFILE), so that a run killed before then leaves
// nothing behind; elsewhere it is created under a random name, exclusively, and the signals that
// end a run from outside (SIGINT, SIGTERM, SIGHUP) remove it before the run ends. Destroyed before
// it was committed, it leaves nothing behind.
class TemporaryFile {
 public:
  // In the folder of target. Throws SettingsFileError.
  explicit TemporaryFile(const std::filesystem::path& target,
                         const DiskCalls& disk = DiskCalls::Real());
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Writes the pieces, those of the source copied from it; gives the file what opened had
  // (permissions, owner when run as root, access control list, extended attributes) or, for a
  // file that did not exist, the permissions any program here would give it; flushes it to disk.
  void Write(std::span<const FilePiece> pieces, const ByteSource& source, const OpenedFile& opened);
  // Renames the file over opened's path and flushes the folder: the last step of a save. Throws
  // SettingsFileChanged, and leaves the path as it is, when the path no longer names the opened
  // file unchanged. Once renamed, the file is saved: a folder that cannot be flushed is no
  // failure (see the definition).
  void Commit(const OpenedFile& opened);

 private:
  enum class State { Created, Written, Committed };

  void Name();  // gives an unnamed file a name of its own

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
// the file is then left as it is.
void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source, const DiskCalls& disk = DiskCalls::Real());
