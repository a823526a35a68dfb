/*
 * Reads a settings file's bytes, from text held in memory or from an open file, never past the
 * size noted when the source was made. Read builds on ReadAt and returns exactly the bytes asked
 * for, or throws.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "settings/SettingsFile.h"
#include "settings/engine/ByteSource.h"

ByteSource::ByteSource(std::string text) : text_(std::move(text)), size_(text_.size()) {}

ByteSource ByteSource::OfFile(int descriptor, std::uint64_t size, const FileReads& reads) {
  ByteSource source;
  source.reads_ = &reads;
  source.descriptor_ = descriptor;
  source.size_ = size;
  return source;
}

std::string_view ByteSource::ReadAt(std::uint64_t offset, std::span<char> buffer) const {
  // Clamped to the noted size: with size 10, offset 8 and a 4-byte buffer, 2 bytes are read.
  const std::size_t wanted =
      offset >= size_ ? 0 : std::min<std::uint64_t>(buffer.size(), size_ - offset);
  if (descriptor_ < 0) {
    std::memcpy(buffer.data(), text_.data() + offset, wanted);
    return {buffer.data(), wanted};
  }
  for (std::size_t done = 0; done < wanted;) {
    const ssize_t count = reads_->Pread(descriptor_, buffer.data() + done, wanted - done,
                                        static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      ThrowErrno();
    }
    // The file ends before its noted size, so another program shortened it.
    if (count == 0) {
      throw SettingsFileChanged();
    }
    done += static_cast<std::size_t>(count);
  }
  return {buffer.data(), wanted};
}

std::string ByteSource::Read(std::uint64_t offset, std::uint64_t size) const {
  std::string bytes(size, '\0');
  if (ReadAt(offset, bytes).size() != size) {
    throw SettingsFileChanged();
  }
  return bytes;
}
