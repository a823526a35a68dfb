#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "settings/posix/FileDescriptor.h"

// Follows symbolic links to the file they finally name, so that a save updates the target and
// keeps the link. A dangling link gives the path it points to. A chain of more than 40 links fails
// as the kernel fails it (SettingsFileError, ELOOP).
std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path);

// The settings file as one operation opened it: its folder locked, the file open for reading (its
// bytes are read only when asked), and its identity as it was then. Other copies of this tool are
// kept out of the file's folder until the operation is over (an advisory lock on the folder), so
// that their saves never overlap; other programs are not kept out, and Unchanged tells whether one
// of them changed the file since.
class OpenedFile {
 public:
  // Throws SettingsFileError when the file exists but cannot be read (no permission, an I/O
  // error; NotRegularFile for a folder or a FIFO in its place) or its folder cannot be locked.
  static OpenedFile Open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }  // links followed
  bool exists() const { return file_.get() >= 0; }
  int descriptor() const { return file_.get(); }  // open for reading, while the file exists
  const struct stat& status() const { return status_; }

  // Whether the path still names the very file that was opened, unchanged (device, inode, size,
  // modification and change times), or still names nothing when nothing was there.
  bool Unchanged() const;

 private:
  std::filesystem::path path_;
  FileDescriptor folderLock_;
  FileDescriptor file_;
  struct stat status_ {};
};
