#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "settings/AtomicFile.h"

namespace {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int get() const { return descriptor_; }
  // Closes now, so that a failing close (a delayed write error) is seen.
  bool Close() { return ::close(std::exchange(descriptor_, -1)) == 0; }

 private:
  int descriptor_;
};

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A new file gets the permissions any program here would give it.
mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool SyncFolder(const std::filesystem::path& folder) {
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return descriptor.get() >= 0 && ::fsync(descriptor.get()) == 0;
}

}  // namespace

std::filesystem::path ResolveSymbolicLinks(const std::filesystem::path& path) {
  std::filesystem::path resolved = path;
  std::error_code error;
  // The same bound on link chains as the kernel's.
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(resolved, error); ++hop) {
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
    if (error) {
      break;
    }
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  return resolved;
}

FileContents ReadWholeFile(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO in the file's place must not hang the open; it fails the check below.
  FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (descriptor.get() < 0) {
    return {errno == ENOENT ? FileContents::Status::Missing : FileContents::Status::Unreadable, {}};
  }
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return {FileContents::Status::Unreadable, {}};
  }
  // Read into a buffer of the size fstat gave; a file that grew since is read on to its end.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t size = 0;
  for (;;) {
    char more[4096];
    const bool full = size == bytes.size();
    const ssize_t count = full ? ::read(descriptor.get(), more, sizeof more)
                               : ::read(descriptor.get(), bytes.data() + size, bytes.size() - size);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return {FileContents::Status::Unreadable, {}};
    }
    if (count == 0) {
      break;
    }
    if (full) {
      bytes.append(more, static_cast<std::size_t>(count));
    }
    size += static_cast<std::size_t>(count);
  }
  bytes.resize(size);
  return {FileContents::Status::Read, std::move(bytes)};
}

bool ReplaceFileAtomically(const std::filesystem::path& path,
                           std::span<const std::string_view> pieces) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temporaryName = (folder / ".").string();
  temporaryName += path.filename().string();
  temporaryName += ".XXXXXX";
  // mkostemp creates the file exclusively, readable by its owner only, under a random name.
  FileDescriptor temporary(::mkostemp(temporaryName.data(), O_CLOEXEC));
  if (temporary.get() < 0) {
    return false;
  }

  struct stat original {};
  const bool exists = ::stat(path.c_str(), &original) == 0;
  bool written = true;
  for (std::string_view piece : pieces) {
    written = written && WriteAll(temporary.get(), piece);
  }
  written = written &&
            ::fchmod(temporary.get(), exists ? original.st_mode & 07777 : DefaultFileMode()) == 0;
  if (written && exists && ::geteuid() == 0) {
    written = ::fchown(temporary.get(), original.st_uid, original.st_gid) == 0;
  }
  written = written && ::fsync(temporary.get()) == 0 && temporary.Close() &&
            ::rename(temporaryName.c_str(), path.c_str()) == 0;
  if (!written) {
    ::unlink(temporaryName.c_str());
    return false;
  }
  return SyncFolder(folder);
}
