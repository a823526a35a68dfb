#include "settings/posix/AtomicFile_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "settings/SettingsFile.h"

namespace {

void Check(bool succeeded) {
  if (!succeeded) {
    ThrowErrno();
  }
}

// The new file as it is written. Each time a few more megabytes are in, the kernel is asked to
// start writing them to disk, so that the disk works while the rest is still being copied and the
// fsync at the end waits for less. Only a hint: that fsync is what makes the file durable.
class Output {
 public:
  static constexpr std::size_t kWritebackStep = std::size_t{2} << 20;

  Output(int descriptor, const DiskCalls& disk) : descriptor_(descriptor), disk_(disk) {}

  // The parts one after the other, up to a megabyte at a time: the page cache takes one huge
  // write much more slowly than the same bytes in parts.
  void Write(std::span<const std::string_view> parts) {
    constexpr std::size_t kBytesPerCall = std::size_t{1} << 20;
    std::size_t part = 0;
    std::size_t offset = 0;  // into parts[part]: the first byte not written yet
    std::vector<iovec> batch;
    for (;;) {
      while (part < parts.size() && offset == parts[part].size()) {
        ++part;
        offset = 0;
      }
      if (part == parts.size()) {
        return;
      }
      batch.clear();
      std::size_t batchSize = 0;
      for (std::size_t next = part, from = offset;
           next < parts.size() && batchSize < kBytesPerCall && batch.size() < IOV_MAX;
           ++next, from = 0) {
        const std::size_t size = std::min(parts[next].size() - from, kBytesPerCall - batchSize);
        batch.push_back({const_cast<char*>(parts[next].data() + from), size});
        batchSize += size;
      }
      const ssize_t written =
          disk_.Writev(descriptor_, batch.data(), static_cast<int>(batch.size()));
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        ThrowErrno();
      }
      // A write that takes nothing and reports no error leaves errno as an earlier call left it:
      // the device has no room for the bytes, as git reads it.
      if (written == 0) {
        ThrowSystemFailure(ENOSPC);
      }
      Wrote(static_cast<std::size_t>(written));
      for (auto left = static_cast<std::size_t>(written); left > 0;) {
        const std::size_t step = std::min(left, parts[part].size() - offset);
        offset += step;
        left -= step;
        if (offset == parts[part].size()) {
          ++part;
          offset = 0;
        }
      }
    }
  }

  // A stretch of the source, copied within the kernel where the file systems allow it: its bytes
  // are neither copied through this process nor its pages touched. Elsewhere, and for text held in
  // memory, it is read and written a megabyte at a time.
  void Copy(const ByteSource& source, SourceRange range) {
    const auto start = static_cast<off_t>(range.offset);
    auto offset = start;
    const auto end = static_cast<off_t>(range.offset + range.size);
    while (source.descriptor() >= 0 && offset < end) {
      const ssize_t count =
          disk_.CopyFileRange(source.descriptor(), &offset, descriptor_,
                              std::min(static_cast<std::size_t>(end - offset), kWritebackStep));
      if (count < 0) {
        if (errno == EINTR) {
          continue;
        }
        // Not between these two files (FUSE, NFS, SMB, two file systems): the plain copy below
        // goes on from where the kernel's stopped.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
          break;
        }
        ThrowErrno();
      }
      if (count == 0) {
        // Some file systems copy nothing, and report no error, where they cannot copy at all: the
        // plain copy goes on (and finds a file that ends sooner, too). Once bytes were copied, it
        // is the file that ends sooner than when it was opened.
        if (offset == start) {
          break;
        }
        throw SettingsFileChanged();
      }
      Wrote(static_cast<std::size_t>(count));
    }
    if (offset < end) {
      const auto buffer = std::make_unique<std::array<char, std::size_t{1} << 20>>();
      for (; offset < end;) {
        std::span<char> wanted(*buffer);
        wanted = wanted.first(std::min(wanted.size(), static_cast<std::size_t>(end - offset)));
        const std::string_view part = source.ReadAt(static_cast<std::uint64_t>(offset), wanted);
        Write(std::span(&part, 1));
        offset += static_cast<off_t>(part.size());
      }
    }
  }

 private:
  void Wrote(std::size_t count) {
    written_ += count;
    if (written_ - writebackFrom_ >= kWritebackStep) {
      disk_.SyncFileRange(descriptor_, static_cast<off_t>(writebackFrom_),
                          static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
      writebackFrom_ = written_;
    }
  }

  int descriptor_;
  const DiskCalls& disk_;
  std::size_t written_ = 0;
  std::size_t writebackFrom_ = 0;
};

// Long stretches of the source go in the kernel's copies; short ones (a line ending between two
// rewritten lines) cost less read and written along with their neighbours.
void WritePieces(int descriptor, std::span<const FilePiece> pieces, const ByteSource& source,
                 const DiskCalls& disk) {
  constexpr std::uint64_t kLeastCopied = std::uint64_t{64} << 10;
  Output output(descriptor, disk);
  std::deque<std::string> shortStretches;
  std::vector<std::string_view> batch;
  for (const FilePiece& piece : pieces) {
    if (const auto* range = std::get_if<SourceRange>(&piece)) {
      if (range->size >= kLeastCopied) {
        output.Write(batch);
        batch.clear();
        output.Copy(source, *range);
      } else {
        batch.push_back(shortStretches.emplace_back(source.Read(range->offset, range->size)));
      }
    } else {
      batch.push_back(std::get<std::string_view>(piece));
    }
  }
  output.Write(batch);
}

// A new file gets the permissions any program here would give it.
mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// What a save by replacement must carry over from the old file to the new one: owner (only root
// may give a file away), access control list, extended attributes, and last the permission bits,
// which also set the list's mask as it was. A file system without access control lists has none
// to carry; any other failure to tell whether the file has one fails the save, which would
// otherwise drop the list unsaid.
void CarryMetadata(const DiskCalls& disk, int from, int to, const struct stat& original) {
  if (::geteuid() == 0) {
    Check(disk.Fchown(to, original.st_uid, original.st_gid) == 0);
  }
  const int extended = disk.AclExtendedFd(from);
  Check(extended >= 0 || errno == EOPNOTSUPP);
  if (extended == 1) {
    const acl_t acl = disk.AclGetFd(from);
    Check(acl != nullptr);
    const int set = disk.AclSetFd(to, acl);
    ::acl_free(acl);
    Check(set == 0);
  }
  // Every extended attribute but the access control lists, which are set above as permissions.
  Check(disk.AttrCopyFd(from, to) == 0);
  Check(disk.Fchmod(to, original.st_mode & 07777) == 0);
}

// The link /proc keeps to an open file, through which an unnamed file can be given a name.
std::string ProcLink(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// The signals that end a run from outside: Ctrl+C, kill, a terminal closed.
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// The path of the named temporary file that exists now, if any, for the signal handlers to
// remove. A process saves one file at a time (a second save in the same process, which only tests
// make, is not noted). Lock-free, so that a handler may read it.
std::atomic<const char*> namedTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// As git does with its temporary files: removes the file, then lets the signal end the run as it
// would have (its default action, once the handler returns). Only async-signal-safe calls.
void RemoveNamedTemporaryAndEnd(int signal) {
  if (const char* name = namedTemporary.load()) {
    ::unlink(name);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// While one lives, the ending signals wait: a file gets or loses its name and its note together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    ::sigemptyset(&ending);
    for (const int signal : kEndingSignals) {
      ::sigaddset(&ending, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// Notes the named temporary file for the handlers, and gives its handler to each ending signal
// that still has its default action: one the run ignores (nohup) or handles itself stays so.
void NoteNamedTemporary(const std::string& name) {
  const char* none = nullptr;
  if (!namedTemporary.compare_exchange_strong(none, name.c_str())) {
    return;
  }
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_handler = RemoveNamedTemporaryAndEnd;
      ::sigemptyset(&action.sa_mask);
      for (const int other : kEndingSignals) {
        ::sigaddset(&action.sa_mask, other);
      }
      ::sigaction(signal, &action, nullptr);
    }
  }
}

void ForgetNamedTemporary(const std::string& name) {
  const char* noted = name.c_str();
  namedTemporary.compare_exchange_strong(noted, nullptr);
}

}  // namespace

TemporaryFile::TemporaryFile(const OpenedFile& opened)
    : disk_(opened.disk()),
      folder_(opened.path().has_parent_path() ? opened.path().parent_path()
                                              : std::filesystem::path(".")),
      pattern_((folder_ / ("." + opened.path().filename().string() + ".XXXXXX")).string()) {
  file_ = FileDescriptor(OpenUnnamed());
  if (file_.get() >= 0) {
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ThrowErrno();
  }
  const EndingSignalsHeld held;
  std::string name = pattern_;
  file_ = FileDescriptor(disk_.Mkostemp(name.data(), O_CLOEXEC));
  if (file_.get() < 0) {
    ThrowErrno();
  }
  name_ = std::move(name);
  NoteNamedTemporary(name_);
}

TemporaryFile::~TemporaryFile() {
  if (state_ != State::Committed && !name_.empty()) {
    const EndingSignalsHeld held;
    ForgetNamedTemporary(name_);
    disk_.Unlink(name_.c_str());
  }
}

int TemporaryFile::OpenUnnamed() const {
  const int file = disk_.Open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // Unnamed only where it can be named later: through a link in /proc.
  if (file >= 0 &&
      disk_.Faccessat(AT_FDCWD, ProcLink(file).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(file);
    errno = EOPNOTSUPP;
    return -1;
  }
  return file;
}

void TemporaryFile::Write(std::span<const FilePiece> pieces, const ByteSource& source,
                          const OpenedFile& opened) {
  WritePieces(file_.get(), pieces, source, disk_);
  if (opened.exists()) {
    CarryMetadata(disk_, opened.descriptor(), file_.get(), opened.status());
  } else {
    Check(disk_.Fchmod(file_.get(), DefaultFileMode()) == 0);
  }
  Check(disk_.Fsync(file_.get()) == 0);
  state_ = State::Written;
}

void TemporaryFile::Name() {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = pattern_;
  const std::size_t suffixAt = name.size() - 6;
  for (;;) {
    unsigned char random[6];
    Check(::getrandom(random, sizeof random, 0) == static_cast<ssize_t>(sizeof random));
    for (std::size_t index = 0; index < sizeof random; ++index) {
      name[suffixAt + index] = kLetters[random[index] % kLetters.size()];
    }
    const EndingSignalsHeld held;
    if (disk_.Linkat(AT_FDCWD, ProcLink(file_.get()).c_str(), AT_FDCWD, name.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
      name_ = std::move(name);
      NoteNamedTemporary(name_);
      return;
    }
    Check(errno == EEXIST);
  }
}

void TemporaryFile::Commit(const OpenedFile& opened) {
  if (state_ != State::Written) {
    throw std::logic_error("a temporary file is committed once, after it was written");
  }
  if (name_.empty()) {
    Name();
  }
  Check(disk_.Close(file_.Release()) == 0);
  // The last look before the rename. A program that writes the file after it and before the
  // rename still loses its change: see docs/engine.md, "Other programs writing the file".
  if (!opened.Unchanged()) {
    throw SettingsFileChanged();
  }
  // A file that was missing is not put in place of one that appeared since.
  const unsigned int flags = opened.exists() ? 0 : RENAME_NOREPLACE;
  {
    const EndingSignalsHeld held;
    if (disk_.Renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, opened.path().c_str(), flags) != 0) {
      if (errno == EEXIST) {
        throw SettingsFileChanged();
      }
      ThrowErrno();
    }
    ForgetNamedTemporary(name_);
    state_ = State::Committed;
  }
  // The rename is the save: from here on every program reads the new file, and the old one is
  // gone. Flushing the folder (through the descriptor that holds its lock) only makes the rename
  // durable sooner than the kernel's own write-back would, so its failure (a file system that
  // cannot flush folders, an I/O error) is not reported as a failed save: the user would be
  // told that nothing changed when the file already holds the new settings, and running the tool
  // again could not help. A crash before the rename reaches the disk brings back the old file,
  // whole (the new one was flushed before the rename, the old one never written): the save is
  // still all or nothing. SQLite flushes the folder after deleting its journal in the same way,
  // ignoring a failure; git flushes no folder after renaming its lock files.
  disk_.Fsync(opened.folderDescriptor());
}

void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source) {
  if (opened.disk().Faccessat(AT_FDCWD, opened.path().c_str(), W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT) {
    ThrowErrno();
  }
  TemporaryFile temporary(opened);
  temporary.Write(pieces, source, opened);
  temporary.Commit(opened);
}
