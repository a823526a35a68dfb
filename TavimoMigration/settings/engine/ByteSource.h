#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// How an open file's bytes are read: as pread reads them. The native edge's table of disk calls
// (settings/posix/DiskCalls_posix.h) is one, the real calls or a test's disk that fails.
class FileReads {
 public:
  virtual ~FileReads() = default;
  virtual ssize_t Pread(int descriptor, void* buffer, std::size_t size, off_t offset) const = 0;
};

// The bytes a settings document is read from: an open file, read where asked, or text held in
// memory (for tests and the fuzzer). Nothing is read until asked for.
class ByteSource {
 public:
  // Text held in memory converts implicitly: a document can be made from it directly.
  ByteSource(std::string text = {});  // NOLINT(google-explicit-constructor)
  // The first size bytes of the open regular file, which the caller keeps open, read through
  // reads (which the caller keeps too).
  static ByteSource OfFile(int descriptor, std::uint64_t size, const FileReads& reads);

  std::uint64_t size() const { return size_; }
  // The open file; -1 for text held in memory.
  int descriptor() const { return descriptor_; }

  // The bytes from offset on, as many as fit in buffer (fewer only at the end), read into it.
  // Throws SettingsFileChanged when the file now ends sooner than it did when it was opened, and
  // SettingsFileError when it cannot be read.
  std::string_view ReadAt(std::uint64_t offset, std::span<char> buffer) const;
  // The size bytes from offset on.
  std::string Read(std::uint64_t offset, std::uint64_t size) const;

 private:
  std::string text_;
  const FileReads* reads_ = nullptr;  // for an open file
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

// A stretch of a source's bytes.
struct SourceRange {
  std::uint64_t offset;
  std::uint64_t size;

  bool operator==(const SourceRange&) const = default;
};

// A part of a file to be written: a stretch of the source it was loaded from, or bytes in memory.
using FilePiece = std::variant<SourceRange, std::string_view>;
