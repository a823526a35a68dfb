#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>
#include <tuple>

#include "settings/SettingsFailure.h"
#include "settings/posix/OpenedFile.h"

namespace {

bool SameTime(const timespec& x, const timespec& y) {
  return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

// A file's times come from a clock that moves in ticks (on some file systems in whole seconds): a
// change made within the tick of the file's last change leaves its times as they were, and could
// not be told from no change. So the file is read only once the clock has moved past its change
// time; every later change then shows. A change time over a second ahead means the clock was set
// back, and waiting would not help.
bool ChangeTimeIsPast(const struct stat& status) {
  const timespec changed = status.st_ctim;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const bool past = changed.tv_nsec == 0 ? now.tv_sec > changed.tv_sec
                                         : std::tie(now.tv_sec, now.tv_nsec) >
                                               std::tie(changed.tv_sec, changed.tv_nsec);
  return past || changed.tv_sec > now.tv_sec + 1;
}

}  // namespace

std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path) {
  constexpr int kMostLinksFollowed = 40;  // as the kernel
  std::filesystem::path resolved = path;
  for (int hop = 0;; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(resolved, error)) {
      return resolved;
    }
    if (hop == kMostLinksFollowed) {
      ThrowSystemFailure(ELOOP);
    }
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
    if (error) {
      ThrowSystemFailure(static_cast<std::uint32_t>(error.value()));
    }
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
}

OpenedFile OpenedFile::Open(const std::filesystem::path& path) {
  OpenedFile opened;
  opened.path_ = ResolveSymbolicLinks(path);
  const std::filesystem::path folder =
      opened.path_.has_parent_path() ? opened.path_.parent_path() : std::filesystem::path(".");
  opened.folderLock_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.folderLock_.get() < 0) {
    ThrowErrno();
  }
  while (::flock(opened.folderLock_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      ThrowErrno();
    }
  }
  // O_NONBLOCK: a FIFO in the file's place must not hang the open; it fails the check below.
  opened.file_ = FileDescriptor(::open(opened.path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.exists()) {
    if (errno != ENOENT) {
      ThrowErrno();
    }
    return opened;
  }
  for (;;) {
    if (::fstat(opened.file_.get(), &opened.status_) != 0) {
      ThrowErrno();
    }
    if (!S_ISREG(opened.status_.st_mode)) {
      throw SettingsFileError{{FailureKind::NotRegularFile}};
    }
    if (ChangeTimeIsPast(opened.status_)) {
      return opened;
    }
    const timespec aMillisecond{0, 1'000'000};
    ::nanosleep(&aMillisecond, nullptr);
  }
}

bool OpenedFile::Unchanged() const {
  struct stat now {};
  if (::lstat(path_.c_str(), &now) != 0) {
    return !exists() && errno == ENOENT;
  }
  return exists() && now.st_dev == status_.st_dev && now.st_ino == status_.st_ino &&
         now.st_size == status_.st_size && SameTime(now.st_mtim, status_.st_mtim) &&
         SameTime(now.st_ctim, status_.st_ctim);
}
