#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "settings/FileBytes.h"

// Every live mapping is on a list that the SIGBUS handler walks. The tool has one thread and the
// signal only comes from touching a mapping, never while the list is being changed.
namespace {

FileBytes::Mapping* liveMappings = nullptr;  // NOLINT: read by the signal handler
std::uintptr_t pageSize = 0;

}  // namespace

struct FileBytes::Mapping {
  Mapping(char* begin, std::size_t size, int descriptor)
      : begin(begin), size(size), descriptor(descriptor), next(liveMappings) {
    liveMappings = this;
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    for (Mapping** link = &liveMappings; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        break;
      }
    }
    ::munmap(begin, size);
    ::close(descriptor);
  }

  char* const begin;
  const std::size_t size;
  const int descriptor;  // the mapped file, open for reading
  volatile sig_atomic_t damaged = 0;
  Mapping* next;
};

namespace {

// Puts a page of zeros where a mapped page could not be read, and marks its mapping damaged; the
// access that failed is then made again and reads zeros. A SIGBUS anywhere else ends the tool.
void ReplaceUnreadablePage(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (FileBytes::Mapping* mapping = liveMappings; mapping != nullptr; mapping = mapping->next) {
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping->begin);
    if (address < begin || address - begin >= mapping->size) {
      continue;
    }
    void* page = reinterpret_cast<void*>(address - address % pageSize);
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      mapping->damaged = 1;
      return;
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

bool InstallHandlerOnce() {
  static const bool installed = [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = ReplaceUnreadablePage;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return installed;
}

}  // namespace

FileBytes::FileBytes(std::string text) : text_(std::move(text)) {}

std::optional<FileBytes> FileBytes::Map(int descriptor, std::size_t size) {
  if (size == 0) {
    return FileBytes();
  }
  if (!InstallHandlerOnce()) {
    return std::nullopt;
  }
  const int kept = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) {
    return std::nullopt;
  }
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (address == MAP_FAILED) {
    ::close(kept);
    return std::nullopt;
  }
  FileBytes bytes;
  bytes.mapping_ = std::make_unique<Mapping>(static_cast<char*>(address), size, kept);
  return bytes;
}

FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;
FileBytes::~FileBytes() = default;

std::string_view FileBytes::view() const {
  return mapping_ ? std::string_view(mapping_->begin, mapping_->size) : std::string_view(text_);
}

std::string_view FileBytes::ReadInto(std::size_t offset, std::span<char> buffer) const {
  const std::string_view all = view();
  const std::string_view wanted = all.substr(std::min(offset, all.size()), buffer.size());
  if (!mapping_) {
    return wanted;
  }
  for (std::size_t done = 0; done < wanted.size();) {
    const ssize_t count = ::pread(mapping_->descriptor, buffer.data() + done, wanted.size() - done,
                                  static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // The file is shorter now, or cannot be read: the mapping reads as it does then, and marks
    // the bytes damaged.
    if (count <= 0) {
      return wanted;
    }
    done += static_cast<std::size_t>(count);
  }
  return {buffer.data(), wanted.size()};
}

// A file cut short within its last page loses bytes that then read as zeros without a fault: its
// size tells.
bool FileBytes::damaged() const {
  struct stat status {};
  return mapping_ && (mapping_->damaged != 0 || ::fstat(mapping_->descriptor, &status) != 0 ||
                      static_cast<std::uint64_t>(status.st_size) < mapping_->size);
}

std::optional<FileBytes::FileRange> FileBytes::Locate(std::string_view part) const {
  if (!mapping_) {
    return std::nullopt;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(mapping_->begin);
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  if (at < begin || at - begin > mapping_->size || part.size() > mapping_->size - (at - begin)) {
    return std::nullopt;
  }
  return FileRange{mapping_->descriptor, at - begin};
}
