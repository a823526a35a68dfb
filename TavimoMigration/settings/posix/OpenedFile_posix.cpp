#include "settings/posix/OpenedFile_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>
#include <string>
#include <tuple>

#include "settings/SettingsFailure.h"

namespace {

bool SameTime(const timespec& x, const timespec& y) {
  return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

// A file's times come from a clock that moves in ticks (on some file systems in whole seconds): a
// change made within the tick of the file's last change leaves its times as they were, and could
// not be told from no change. So the file is read only once the clock has moved past its change
// time; every later change then shows. A change time over a second ahead means the clock was set
// back, and waiting would not help.
bool ChangeTimeIsPast(const struct stat& status, const DiskCalls& disk) {
  const timespec changed = status.st_ctim;
  timespec now{};
  disk.ClockGettime(CLOCK_REALTIME_COARSE, &now);
  const bool past = changed.tv_nsec == 0 ? now.tv_sec > changed.tv_sec
                                         : std::tie(now.tv_sec, now.tv_nsec) >
                                               std::tie(changed.tv_sec, changed.tv_nsec);
  return past || changed.tv_sec > now.tv_sec + 1;
}

}  // namespace

std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path,
                                           const DiskCalls& disk) {
  constexpr int kMostLinksFollowed = 40;  // as the kernel
  std::filesystem::path resolved = path;
  for (int hop = 0;; ++hop) {
    // A missing path is for the open to create or report; one that cannot be looked at fails
    // here, or the link would be taken for a file and the save would put a file in its place.
    struct stat status {};
    if (disk.Lstat(resolved.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        ThrowErrno();
      }
      return resolved;
    }
    if (!S_ISLNK(status.st_mode)) {
      return resolved;
    }
    if (hop == kMostLinksFollowed) {
      ThrowSystemFailure(ELOOP);
    }
    std::string target(256, '\0');
    for (;;) {
      const ssize_t size = disk.Readlink(resolved.c_str(), target.data(), target.size());
      if (size < 0) {
        ThrowErrno();
      }
      if (static_cast<std::size_t>(size) < target.size()) {
        target.resize(static_cast<std::size_t>(size));
        break;
      }
      target.resize(target.size() * 2);  // it may have been cut: ask again with more room
    }
    const std::filesystem::path next(target);
    resolved = next.is_absolute() ? next : resolved.parent_path() / next;
  }
}

OpenedFile OpenedFile::Open(const std::filesystem::path& path, const DiskCalls& disk) {
  OpenedFile opened;
  opened.disk_ = &disk;
  opened.path_ = ResolveSymbolicLinks(path, disk);
  const std::filesystem::path folder =
      opened.path_.has_parent_path() ? opened.path_.parent_path() : std::filesystem::path(".");
  opened.folderLock_ =
      FileDescriptor(disk.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), disk);
  if (opened.folderLock_.get() < 0) {
    ThrowErrno();
  }
  while (disk.Flock(opened.folderLock_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      ThrowErrno();
    }
  }
  // O_NONBLOCK: a FIFO in the file's place must not hang the open; it fails the check below.
  opened.file_ =
      FileDescriptor(disk.Open(opened.path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0), disk);
  if (!opened.exists()) {
    if (errno != ENOENT) {
      ThrowErrno();
    }
    return opened;
  }
  for (;;) {
    if (disk.Fstat(opened.file_.get(), &opened.status_) != 0) {
      ThrowErrno();
    }
    if (!S_ISREG(opened.status_.st_mode)) {
      throw SettingsFileError{{FailureKind::NotRegularFile}};
    }
    if (ChangeTimeIsPast(opened.status_, disk)) {
      return opened;
    }
    const timespec aMillisecond{0, 1'000'000};
    ::nanosleep(&aMillisecond, nullptr);
  }
}

bool OpenedFile::Unchanged() const {
  struct stat now {};
  if (disk_->Lstat(path_.c_str(), &now) != 0) {
    // Only a missing file tells: any other failure says nothing of the file, and is reported as
    // itself, not as a change that would send the operation round again.
    if (errno != ENOENT) {
      ThrowErrno();
    }
    return !exists();
  }
  return exists() && now.st_dev == status_.st_dev && now.st_ino == status_.st_ino &&
         now.st_size == status_.st_size && SameTime(now.st_mtim, status_.st_mtim) &&
         SameTime(now.st_ctim, status_.st_ctim);
}
