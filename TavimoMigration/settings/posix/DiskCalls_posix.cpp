#include "settings/posix/DiskCalls_posix.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

int DiskCalls::Open(const char* path, int flags, mode_t mode) const {
  return ::open(path, flags, mode);
}

int DiskCalls::Flock(int descriptor, int operation) const {
  return ::flock(descriptor, operation);
}

int DiskCalls::Fstat(int descriptor, struct stat* status) const {
  return ::fstat(descriptor, status);
}

int DiskCalls::Lstat(const char* path, struct stat* status) const {
  return ::lstat(path, status);
}

ssize_t DiskCalls::Readlink(const char* path, char* buffer, std::size_t size) const {
  return ::readlink(path, buffer, size);
}

ssize_t DiskCalls::Pread(int descriptor, void* buffer, std::size_t size, off_t offset) const {
  return ::pread(descriptor, buffer, size, offset);
}

int DiskCalls::Faccessat(int folder, const char* path, int mode, int flags) const {
  return ::faccessat(folder, path, mode, flags);
}

int DiskCalls::Mkostemp(char* pattern, int flags) const {
  return ::mkostemp(pattern, flags);
}

ssize_t DiskCalls::Writev(int descriptor, const iovec* parts, int count) const {
  return ::writev(descriptor, parts, count);
}

ssize_t DiskCalls::CopyFileRange(int from, off_t* offset, int to, std::size_t size) const {
  return ::copy_file_range(from, offset, to, nullptr, size, 0);
}

int DiskCalls::SyncFileRange(int descriptor, off_t offset, off_t size, unsigned int flags) const {
  return ::sync_file_range(descriptor, offset, size, flags);
}

int DiskCalls::Fsync(int descriptor) const {
  return ::fsync(descriptor);
}

int DiskCalls::Fchown(int descriptor, uid_t owner, gid_t group) const {
  return ::fchown(descriptor, owner, group);
}

int DiskCalls::Fchmod(int descriptor, mode_t mode) const {
  return ::fchmod(descriptor, mode);
}

int DiskCalls::AclExtendedFd(int descriptor) const {
  return ::acl_extended_fd(descriptor);
}

acl_t DiskCalls::AclGetFd(int descriptor) const {
  return ::acl_get_fd(descriptor);
}

int DiskCalls::AclSetFd(int descriptor, acl_t acl) const {
  return ::acl_set_fd(descriptor, acl);
}

int DiskCalls::AttrCopyFd(int from, int to) const {
  return ::attr_copy_fd(nullptr, from, nullptr, to, nullptr, nullptr);
}

int DiskCalls::Close(int descriptor) const {
  return ::close(descriptor);
}

int DiskCalls::Linkat(int fromFolder, const char* from, int toFolder, const char* to,
                      int flags) const {
  return ::linkat(fromFolder, from, toFolder, to, flags);
}

int DiskCalls::Renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) const {
  return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int DiskCalls::Unlink(const char* path) const {
  return ::unlink(path);
}

const DiskCalls& DiskCalls::Real() {
  static const DiskCalls real;
  return real;
}
