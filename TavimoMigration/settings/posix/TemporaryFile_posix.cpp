#include "settings/posix/TemporaryFile_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "settings/SettingsFile.h"

namespace {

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
  file_ = FileDescriptor(OpenUnnamed(), disk_);
  if (file_.get() >= 0) {
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ThrowErrno();
  }
  const EndingSignalsHeld held;
  std::string name = pattern_;
  file_ = FileDescriptor(disk_.Mkostemp(name.data(), O_CLOEXEC), disk_);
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

int TemporaryFile::descriptor() const {
  Expect(State::Open);
  return file_.get();
}

void TemporaryFile::Flush() {
  Expect(State::Open);
  if (disk_.Fsync(file_.get()) != 0) {
    ThrowErrno();
  }
  state_ = State::Flushed;
}

void TemporaryFile::Expect(State state) const {
  if (state_ != state) {
    throw std::logic_error("a temporary file is written, flushed and committed, in that order");
  }
}

int TemporaryFile::OpenUnnamed() const {
  const int file = disk_.Open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // Unnamed only where it can be named later: through a link in /proc.
  if (file >= 0 &&
      disk_.Faccessat(AT_FDCWD, ProcLink(file).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    disk_.Close(file);
    errno = EOPNOTSUPP;
    return -1;
  }
  return file;
}

void TemporaryFile::Name() {
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = pattern_;
  const std::size_t suffixAt = name.size() - 6;
  for (;;) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      ThrowErrno();
    }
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
    if (errno != EEXIST) {
      ThrowErrno();
    }
  }
}

void TemporaryFile::Commit(const OpenedFile& opened) {
  Expect(State::Flushed);
  if (name_.empty()) {
    Name();
  }
  if (disk_.Close(file_.Release()) != 0) {
    ThrowErrno();
  }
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
