// The ways a document is read in tests: text held in memory, or a file read where asked (as the
// tool reads the settings file); through the tool's scan window, or through one of a few bytes, so
// that headers and lines meet window edges. Document tests run on each.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "settings/engine/IniDocument.h"
#include "settings/posix/DiskCalls_posix.h"

enum class Backing { Memory, File };

struct Reading {
  Backing backing;
  std::size_t scanWindow;
};
inline constexpr Reading kReadings[] = {{Backing::Memory, IniDocument::kScanWindow},
                                        {Backing::File, IniDocument::kScanWindow},
                                        {Backing::Memory, 2},
                                        {Backing::File, 6}};

inline std::string ReadingName(Reading reading) {
  return (reading.backing == Backing::Memory ? "text in memory" : "file") +
         (reading.scanWindow == IniDocument::kScanWindow
              ? std::string()
              : ", window of " + std::to_string(reading.scanWindow) + " bytes");
}

// Bytes held in memory, or written to a temporary file that stays open (and nameless) while
// documents read it.
class BackedBytes {
 public:
  BackedBytes(std::string bytes, Reading reading) : bytes_(std::move(bytes)), reading_(reading) {
    if (reading.backing == Backing::Memory) {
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
    return file_ != nullptr ? ByteSource::OfFile(::fileno(file_), bytes_.size(), DiskCalls::Real())
                            : ByteSource(bytes_);
  }
  IniDocument Document() const { return IniDocument(source(), reading_.scanWindow); }

 private:
  std::string bytes_;
  Reading reading_;
  std::FILE* file_ = nullptr;
};
