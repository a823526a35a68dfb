#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "settings/posix/DiskCalls_posix.h"
#include "settings/posix/FileDescriptor_posix.h"

// Follows symbolic links to the file they finally name, so that a save updates the target and
// keeps the link. A dangling link gives the path it points to. A chain of more than 40 links fails
// as the kernel fails it (SettingsFileError, ELOOP).
std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path,
                                           const DiskCalls& disk = DiskCalls::Real());

// The settings file as one operation opened it: its folder locked, the file open for reading (its
// bytes are read only when asked), and its identity as it was then. Other copies of this tool are
// kept out of the file's folder until the operation is over (an advisory lock on the folder), so
// that their saves never overlap; other programs are not kept out, and Unchanged tells whether one
// of them changed the file since. Every call on the file system, here and in the save, goes
// through disk.
class OpenedFile {
 public:
  // Throws SettingsFileError when the file exists but cannot be read (no permission, an I/O
  // error; NotRegularFile for a folder or a FIFO in its place) or its folder cannot be locked.
  static OpenedFile Open(const std::filesystem::path& path,
                         const DiskCalls& disk = DiskCalls::Real());

  const std::filesystem::path& path() const { return path_; }  // links followed
  const DiskCalls& disk() const { return *disk_; }
  int folderDescriptor() const { return folderLock_.get(); }  // open for reading, and locked
  bool exists() const { return file_.get() >= 0; }
  int descriptor() const { return file_.get(); }  // open for reading, while the file exists
  const struct stat& status() const { return status_; }

  // Whether the path still names the very file that was opened, unchanged (device, inode, size,
  // modification and change times), or still names nothing when nothing was there. Throws
  // SettingsFileError when the path cannot be looked at.
  bool Unchanged() const;

 private:
  const DiskCalls* disk_ = nullptr;
  std::filesystem::path path_;
  FileDescriptor folderLock_;
  FileDescriptor file_;
  struct stat status_ {};
};
