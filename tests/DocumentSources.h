// The two ways a document is read: text held in memory, and a file read where asked (as the tool
// reads the settings file). Document tests run on both.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "settings/ByteSource.h"

enum class Backing { Memory, File };
inline constexpr Backing kBackings[] = {Backing::Memory, Backing::File};

// Bytes held in memory, or written to a temporary file that stays open (and nameless) while
// documents read it.
class BackedBytes {
 public:
  BackedBytes(std::string bytes, Backing backing) : bytes_(std::move(bytes)) {
    if (backing == Backing::Memory) {
      return;
    }
    file_ = std::tmpfile();
    EXPECT_NE(file_, nullptr);
    EXPECT_EQ(::write(::fileno(file_), bytes_.data(), bytes_.size()),
              static_cast<ssize_t>(bytes_.size()));
  }
  BackedBytes(const BackedBytes&) = delete;
  BackedBytes& operator=(const BackedBytes&) = delete;
  ~BackedBytes() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  ByteSource source() const {
    return file_ != nullptr ? ByteSource::OfFile(::fileno(file_), bytes_.size())
                            : ByteSource(bytes_);
  }

 private:
  std::string bytes_;
  std::FILE* file_ = nullptr;
};

inline const char* BackingName(Backing backing) {
  return backing == Backing::Memory ? "text in memory" : "file";
}
