#include "settings/posix/ReplaceFile_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"
#include "settings/posix/TemporaryFile_posix.h"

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
          disk_.CopyFileRange(source.descriptor(), &offset, descriptor_, nullptr,
                              std::min(static_cast<std::size_t>(end - offset), kWritebackStep), 0);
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
  Check(disk.AttrCopyFd(nullptr, from, nullptr, to, nullptr, nullptr) == 0);
  Check(disk.Fchmod(to, original.st_mode & 07777) == 0);
}

}  // namespace

void ReplaceFileAtomically(const OpenedFile& opened, std::span<const FilePiece> pieces,
                           const ByteSource& source) {
  if (opened.disk().Faccessat(AT_FDCWD, opened.path().c_str(), W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT) {
    ThrowErrno();
  }
  const DiskCalls& disk = opened.disk();
  TemporaryFile temporary(opened);
  WritePieces(temporary.descriptor(), pieces, source, disk);
  if (opened.exists()) {
    CarryMetadata(disk, opened.descriptor(), temporary.descriptor(), opened.status());
  } else {
    Check(disk.Fchmod(temporary.descriptor(), DefaultFileMode()) == 0);
  }
  temporary.Flush();
  temporary.Commit(opened);
}
