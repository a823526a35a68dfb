#pragma once

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

#include "settings/engine/ByteSource.h"

// Every call that opening and saving the settings file make on the file system, one virtual call
// for each system or library call, the real one by default. A save meets file systems that refuse
// some calls (FUSE, NFS and SMB mounts, an NTFS partition through ntfs-3g among them) and disks
// that fail; tests give it a table that refuses or fails any call, so that every path and every
// failure is run. Each returns what its call returns and sets errno as it does.
class DiskCalls : public FileReads {
 public:
  // Opening, locking and telling the file (OpenedFile).
  virtual int Open(const char* path, int flags, mode_t mode) const;  // open
  virtual int Flock(int descriptor, int operation) const;
  virtual int Fstat(int descriptor, struct stat* status) const;
  virtual int Lstat(const char* path, struct stat* status) const;
  virtual ssize_t Readlink(const char* path, char* buffer, std::size_t size) const;
  ssize_t Pread(int descriptor, void* buffer, std::size_t size, off_t offset) const override;

  // Making the new file (TemporaryFile).
  virtual int Faccessat(int folder, const char* path, int mode, int flags) const;
  virtual int Mkostemp(char* pattern, int flags) const;
  virtual ssize_t Writev(int descriptor, const iovec* parts, int count) const;
  // As copy_file_range without flags, from the offset given to where the new file stands.
  virtual ssize_t CopyFileRange(int from, off_t* offset, int to, std::size_t size) const;
  virtual int SyncFileRange(int descriptor, off_t offset, off_t size, unsigned int flags) const;
  virtual int Fsync(int descriptor) const;  // the new file, and the folder after the rename
  virtual int Fchown(int descriptor, uid_t owner, gid_t group) const;
  virtual int Fchmod(int descriptor, mode_t mode) const;
  virtual int AclExtendedFd(int descriptor) const;
  virtual acl_t AclGetFd(int descriptor) const;
  virtual int AclSetFd(int descriptor, acl_t acl) const;
  // attr_copy_fd: every extended attribute but the access control lists.
  virtual int AttrCopyFd(int from, int to) const;
  virtual int Close(int descriptor) const;
  virtual int Linkat(int fromFolder, const char* from, int toFolder, const char* to,
                     int flags) const;
  virtual int Renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                        unsigned int flags) const;
  virtual int Unlink(const char* path) const;

  // The system's own calls, which every run of the tool uses.
  static const DiskCalls& Real();
};
