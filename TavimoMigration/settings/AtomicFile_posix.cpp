#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>
#include <vector>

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

// The temporary file as it is written. Each time a few more megabytes are in, the kernel is asked
// to start writing them to disk, so that the disk works while the rest is still being copied and
// the fsync at the end waits for less (100 MB here: about 12 ms sooner). Only a hint: that fsync
// is what makes the file durable.
class NewFile {
 public:
  static constexpr std::size_t kWritebackStep = std::size_t{2} << 20;

  explicit NewFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor() const { return descriptor_; }
  void Wrote(std::size_t count) {
    written_ += count;
    if (written_ - writebackFrom_ >= kWritebackStep) {
      ::sync_file_range(descriptor_, static_cast<off_t>(writebackFrom_),
                        static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
      writebackFrom_ = written_;
    }
  }

 private:
  int descriptor_;
  std::size_t written_ = 0;
  std::size_t writebackFrom_ = 0;
};

// Writes the pieces one after the other, up to a megabyte at a time: the page cache takes one huge
// write much more slowly than the same bytes in parts (here 100 MB took 70 to 180 ms in one call,
// about 20 ms in calls of a megabyte).
bool WriteFromMemory(NewFile& file, std::span<const std::string_view> pieces) {
  constexpr std::size_t kBytesPerCall = std::size_t{1} << 20;
  std::size_t piece = 0;
  std::size_t offset = 0;  // into pieces[piece]: the first byte not written yet
  std::vector<iovec> batch;
  for (;;) {
    while (piece < pieces.size() && offset == pieces[piece].size()) {
      ++piece;
      offset = 0;
    }
    if (piece == pieces.size()) {
      return true;
    }
    batch.clear();
    std::size_t batchSize = 0;
    for (std::size_t next = piece, from = offset;
         next < pieces.size() && batchSize < kBytesPerCall && batch.size() < IOV_MAX;
         ++next, from = 0) {
      const std::size_t size = std::min(pieces[next].size() - from, kBytesPerCall - batchSize);
      batch.push_back({const_cast<char*>(pieces[next].data() + from), size});
      batchSize += size;
    }
    const ssize_t written =
        ::writev(file.descriptor(), batch.data(), static_cast<int>(batch.size()));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    file.Wrote(static_cast<std::size_t>(written));
    for (auto left = static_cast<std::size_t>(written); left > 0;) {
      const std::size_t step = std::min(left, pieces[piece].size() - offset);
      offset += step;
      left -= step;
      if (offset == pieces[piece].size()) {
        ++piece;
        offset = 0;
      }
    }
  }
}

// Copies part, which lies in the source file at range.offset, within the kernel: its bytes are
// neither copied through this process nor its pages touched, which on a virtual machine can cost
// more than the copy. Where the file systems cannot do that, the bytes are written from memory. A
// source file that ends before the part does (cut short since it was mapped) fails the save.
bool CopyFromFile(FileBytes::FileRange range, std::string_view part, NewFile& file) {
  auto offset = static_cast<off_t>(range.offset);
  std::size_t copied = 0;
  while (copied < part.size()) {
    const ssize_t count =
        ::copy_file_range(range.descriptor, &offset, file.descriptor(), nullptr,
                          std::min(part.size() - copied, NewFile::kWritebackStep), 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      const std::string_view rest = part.substr(copied);
      return WriteFromMemory(file, std::span(&rest, 1));
    }
    if (count <= 0) {
      return false;
    }
    copied += static_cast<std::size_t>(count);
    file.Wrote(static_cast<std::size_t>(count));
  }
  return true;
}

// Pieces of the source file go in the kernel's copies, but for small ones (a line ending between
// two rewritten lines), which cost less written along with their neighbours.
bool WriteAll(int descriptor, std::span<const std::string_view> pieces, const FileBytes& source) {
  constexpr std::size_t kLeastCopied = std::size_t{64} << 10;
  NewFile file(descriptor);
  std::size_t first = 0;  // of the pieces not written yet
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    if (pieces[piece].size() < kLeastCopied) {
      continue;
    }
    if (const std::optional<FileBytes::FileRange> range = source.Locate(pieces[piece])) {
      if (!WriteFromMemory(file, pieces.subspan(first, piece - first)) ||
          !CopyFromFile(*range, pieces[piece], file)) {
        return false;
      }
      first = piece + 1;
    }
  }
  return WriteFromMemory(file, pieces.subspan(first));
}

// A new file gets the permissions any program here would give it.
mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the unnamed file open as descriptor a name of its own: the name's ".XXXXXX" at suffixAt
// is filled with random letters until one is free.
bool LinkUnderRandomName(int descriptor, std::string& name, std::size_t suffixAt) {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string source = "/proc/self/fd/" + std::to_string(descriptor);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return false;
    }
    for (std::size_t index = 0; index < sizeof random; ++index) {
      name[suffixAt + 1 + index] = kLetters[random[index] % kLetters.size()];
    }
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// The file that the new contents are written to, in the target's folder and readable by its owner
// only. It has no name where the file system allows it (O_TMPFILE), so that a run killed before
// the rename leaves nothing behind; it is named later through the link /proc keeps for each
// descriptor. Elsewhere mkostemp creates it exclusively as temporaryName, and named is set.
int CreateTemporaryFile(const std::filesystem::path& folder, std::string& temporaryName,
                        bool unnamedAllowed, bool& named) {
  if (unnamedAllowed && ::access("/proc/self/fd", X_OK) == 0) {
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      named = false;
      return descriptor;
    }
  }
  named = true;
  return ::mkostemp(temporaryName.data(), O_CLOEXEC);
}

bool SyncFolder(const std::filesystem::path& folder) {
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return descriptor.get() >= 0 && ::fsync(descriptor.get()) == 0;
}

bool ReplaceFile(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                 const FileBytes& source, bool unnamedAllowed) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temporaryName = (folder / ".").string();
  temporaryName += path.filename().string();
  const std::size_t suffixAt = temporaryName.size();
  temporaryName += ".XXXXXX";
  // A file that may not be written to is not replaced behind its back: the rename would not ask.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return false;
  }
  bool named = false;
  FileDescriptor temporary(CreateTemporaryFile(folder, temporaryName, unnamedAllowed, named));
  if (temporary.get() < 0) {
    return false;
  }

  struct stat original {};
  const bool exists = ::stat(path.c_str(), &original) == 0;
  bool written =
      WriteAll(temporary.get(), pieces, source) &&
      ::fchmod(temporary.get(), exists ? original.st_mode & 07777 : DefaultFileMode()) == 0;
  if (written && exists && ::geteuid() == 0) {
    written = ::fchown(temporary.get(), original.st_uid, original.st_gid) == 0;
  }
  written = written && ::fsync(temporary.get()) == 0;
  if (written && !named) {
    if (!LinkUnderRandomName(temporary.get(), temporaryName, suffixAt)) {
      // /proc offers no link to name the file through after all: write a named one instead.
      const bool noLink = errno == ENOENT;
      temporary.Close();
      return noLink && ReplaceFile(path, pieces, source, false);
    }
    named = true;
  }
  written = written && temporary.Close() && ::rename(temporaryName.c_str(), path.c_str()) == 0;
  if (!written) {
    if (named) {
      ::unlink(temporaryName.c_str());
    }
    return false;
  }
  return SyncFolder(folder);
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
  const auto size = static_cast<std::size_t>(status.st_size);
  if (std::optional<FileBytes> mapped = FileBytes::Map(descriptor.get(), size)) {
    return {FileContents::Status::Read, std::move(*mapped)};
  }
  // A file system that cannot map files: read into a buffer of the size fstat gave, and on to
  // the end of a file that grew since.
  std::string bytes(size, '\0');
  std::size_t read = 0;
  for (;;) {
    char more[4096];
    const bool full = read == bytes.size();
    const ssize_t count = full ? ::read(descriptor.get(), more, sizeof more)
                               : ::read(descriptor.get(), bytes.data() + read, bytes.size() - read);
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
    read += static_cast<std::size_t>(count);
  }
  bytes.resize(read);
  return {FileContents::Status::Read, std::move(bytes)};
}

bool ReplaceFileAtomically(const std::filesystem::path& path,
                           std::span<const std::string_view> pieces, const FileBytes& source) {
  return ReplaceFile(path, pieces, source, /*unnamedAllowed=*/true);
}
