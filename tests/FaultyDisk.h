// The disk calls as a disk that fails or refuses any of them, for the tests of opening and saving:
// each call of the list (settings/posix/DiskCalls_posix.h), its name, and a fake that makes the
// faults it is given and otherwise makes the real call.
#pragma once

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "FaultPlan.h"
#include "settings/posix/DiskCalls_posix.h"

enum class Call {
#define TAVIMO_DISK_CALL(Name, call, result, parameters, arguments) Name,
  TAVIMO_DISK_CALLS(TAVIMO_DISK_CALL)
#undef TAVIMO_DISK_CALL
};

// The system's name of each call, as the tests print it.
constexpr const char* kCallNames[] = {
#define TAVIMO_DISK_CALL(Name, call, result, parameters, arguments) #call,
    TAVIMO_DISK_CALLS(TAVIMO_DISK_CALL)
#undef TAVIMO_DISK_CALL
};
constexpr std::size_t kCalls = std::size(kCallNames);

inline const char* CallName(Call call) {
  return kCallNames[static_cast<std::size_t>(call)];
}

// What a faulty call does instead of its work: fail with an errno (any positive value), or:
constexpr int kShort = -1;    // take at most kShortBytes of what it is asked to transfer
constexpr int kNothing = -2;  // transfer nothing and report no error (errno as a call left it)
constexpr std::size_t kShortBytes = 4000;

// The open calls of an attempt: the folder (for its lock), the file, the new file (unnamed).
constexpr int kFolder = 0, kFile = 1, kUnnamed = 2;

// nth: which call of its kind in an attempt (open the folder, the file, the new file...).
using Fault = BasicFault<Call>;

// The new file under a name of its own from the start, where no unnamed file can be made (FUSE,
// NFS, SMB).
inline const Fault kNoUnnamedFile{Call::Open, kUnnamed, EOPNOTSUPP, kEvery};

// The system's calls, as a disk that makes the faults. Counts start over at each attempt (each
// opening of the file, StartAttempt).
class FaultyDisk final : public DiskCalls, public FaultPlan<Call, kCalls> {
 public:
  using FaultPlan::FaultPlan;

  std::function<void()> beforeWrite;  // run at every writev, mid-save

#define TAVIMO_DISK_CALL(Name, call, result, parameters, arguments)              \
  result Name parameters const override {                                        \
    return Make<result>(                                                         \
        Call::Name, [this](auto... given) { return DiskCalls::Name(given...); }, \
        std::forward_as_tuple arguments);                                        \
  }
  TAVIMO_DISK_CALLS(TAVIMO_DISK_CALL)
#undef TAVIMO_DISK_CALL

 private:
  // The call, or the first fault that takes it.
  template <typename Result, typename Real, typename... Arguments>
  Result Make(Call call, const Real& real, std::tuple<Arguments&...> arguments) const {
    if (call == Call::Writev && beforeWrite) {
      beforeWrite();
    }
    if (call == Call::Faccessat) {
      StartSave();  // the save's first call asks whether the file may be written
    }
    const std::optional<int> fault = Hit(call);
    if (fault == kShort) {
      Shorten(arguments);
    } else if (fault == kNothing) {
      errno = EDOM;  // stale: no call failed
      return Result{};
    } else if (fault) {
      if (call == Call::Close) {
        std::apply(real, arguments);  // a failed close frees the descriptor all the same
      }
      errno = *fault;
      if constexpr (std::is_pointer_v<Result>) {
        return nullptr;
      } else {
        return -1;
      }
    }
    return std::apply(real, arguments);
  }

  // A short transfer: the size asked for (pread, copy_file_range), or the parts of a write, cut to
  // kShortBytes.
  template <typename... Arguments>
  void Shorten(std::tuple<Arguments&...>& arguments) const {
    if constexpr (std::is_same_v<std::tuple<Arguments...>, std::tuple<int, const iovec*, int>>) {
      const iovec*& parts = std::get<1>(arguments);
      int& count = std::get<2>(arguments);
      shortParts_.clear();
      for (std::size_t left = kShortBytes; left > 0 && std::cmp_less(shortParts_.size(), count);) {
        const iovec part = parts[shortParts_.size()];
        shortParts_.push_back({part.iov_base, std::min(part.iov_len, left)});
        left -= shortParts_.back().iov_len;
      }
      parts = shortParts_.data();
      count = static_cast<int>(shortParts_.size());
    } else {
      std::apply([](auto&... argument) { (CutSize(argument), ...); }, arguments);
    }
  }
  static void CutSize(std::size_t& size) {
    size = std::min(size, kShortBytes);
  }
  static void CutSize(const auto&) {}

  mutable std::vector<iovec> shortParts_;
};
