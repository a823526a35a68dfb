#pragma once

#include <utility>

#include "settings/posix/DiskCalls_posix.h"

// An open file descriptor, closed through its disk calls when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(int descriptor, const DiskCalls& disk) : descriptor_(descriptor), disk_(&disk) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), disk_(other.disk_) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    std::swap(disk_, other.disk_);
    return *this;
  }
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      disk_->Close(descriptor_);
    }
  }
  int get() const { return descriptor_; }
  // Hands the descriptor over, to be closed by the caller (so that a failing close, a delayed
  // write error, is seen).
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
  const DiskCalls* disk_ = nullptr;
};
