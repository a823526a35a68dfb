#pragma once

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>

#include <cstddef>

#include "settings/engine/ByteSource.h"

struct error_context;  // attr_copy_fd's, which the tool never passes

// Every call that opening and saving the settings file make on the file system, written once:
// X(Name, call, result, parameters, arguments) for each system or library call, which takes and
// returns what the call does and sets errno as it does. From this list come DiskCalls below, its
// real calls (DiskCalls_posix.cpp), and the tests' names and fault-injecting fake.
#define TAVIMO_DISK_CALLS(X)                                                                      \
  /* Opening, locking and telling the file (OpenedFile). */                                       \
  X(Open, open, int, (const char* path, int flags, mode_t mode), (path, flags, mode))             \
  X(Flock, flock, int, (int descriptor, int operation), (descriptor, operation))                  \
  X(Fstat, fstat, int, (int descriptor, struct stat* status), (descriptor, status))               \
  X(Lstat, lstat, int, (const char* path, struct stat* status), (path, status))                   \
  X(Readlink, readlink, ssize_t, (const char* path, char* buffer, std::size_t size),              \
    (path, buffer, size))                                                                         \
  X(Pread, pread, ssize_t, (int descriptor, void* buffer, std::size_t size, off_t offset),        \
    (descriptor, buffer, size, offset))                                                           \
  /* The clock the file's change time is held against. */                                         \
  X(ClockGettime, clock_gettime, int, (clockid_t clock, timespec * now), (clock, now))            \
  /* Making the new file (TemporaryFile, ReplaceFileAtomically). */                               \
  X(Faccessat, faccessat, int, (int folder, const char* path, int mode, int flags),               \
    (folder, path, mode, flags))                                                                  \
  X(Mkostemp, mkostemp, int, (char* pattern, int flags), (pattern, flags))                        \
  X(Writev, writev, ssize_t, (int descriptor, const iovec* parts, int count),                     \
    (descriptor, parts, count))                                                                   \
  X(CopyFileRange, copy_file_range, ssize_t,                                                      \
    (int from, off_t* fromOffset, int to, off_t* toOffset, std::size_t size, unsigned int flags), \
    (from, fromOffset, to, toOffset, size, flags))                                                \
  X(SyncFileRange, sync_file_range, int,                                                          \
    (int descriptor, off_t offset, off_t size, unsigned int flags),                               \
    (descriptor, offset, size, flags))                                                            \
  X(Fsync, fsync, int, (int descriptor), (descriptor)) /* the new file, then the folder */        \
  X(Fchown, fchown, int, (int descriptor, uid_t owner, gid_t group), (descriptor, owner, group))  \
  X(Fchmod, fchmod, int, (int descriptor, mode_t mode), (descriptor, mode))                       \
  X(AclExtendedFd, acl_extended_fd, int, (int descriptor), (descriptor))                          \
  X(AclGetFd, acl_get_fd, acl_t, (int descriptor), (descriptor))                                  \
  X(AclSetFd, acl_set_fd, int, (int descriptor, acl_t acl), (descriptor, acl))                    \
  /* Every extended attribute but the access control lists. */                                    \
  X(AttrCopyFd, attr_copy_fd, int,                                                                \
    (const char* fromPath, int from, const char* toPath, int to,                                  \
     int (*check)(const char*, error_context*), error_context* context),                          \
    (fromPath, from, toPath, to, check, context))                                                 \
  X(Close, close, int, (int descriptor), (descriptor))                                            \
  X(Linkat, linkat, int,                                                                          \
    (int fromFolder, const char* from, int toFolder, const char* to, int flags),                  \
    (fromFolder, from, toFolder, to, flags))                                                      \
  X(Renameat2, renameat2, int,                                                                    \
    (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags),         \
    (fromFolder, from, toFolder, to, flags))                                                      \
  X(Unlink, unlink, int, (const char* path), (path))

// The calls of the list, one virtual call each, the real one by default. A save meets file
// systems that refuse some calls (FUSE, NFS and SMB mounts, an NTFS partition through ntfs-3g
// among them) and disks that fail; tests give it a table that refuses or fails any call, so that
// every path and every failure is run. The engine's reads (FileReads) are its pread.
class DiskCalls : public FileReads {
 public:
#define TAVIMO_DISK_CALL(Name, call, result, parameters, arguments) \
  virtual result Name parameters const;
  TAVIMO_DISK_CALLS(TAVIMO_DISK_CALL)
#undef TAVIMO_DISK_CALL

  // The system's own calls, which every run of the tool uses.
  static const DiskCalls& Real();
};
