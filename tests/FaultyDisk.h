// The disk calls as a disk that fails or refuses any of them, for the tests of opening and saving:
// each call of the list (settings/posix/DiskCalls_posix.h), its name, and a fake that makes the
// faults it is given and otherwise makes the real call.
#pragma once

#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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
constexpr int kEvery = std::numeric_limits<int>::max();

// The open calls of an attempt: the folder (for its lock), the file, the new file (unnamed).
constexpr int kFolder = 0, kFile = 1, kUnnamed = 2;

struct Fault {
  Call call;
  int nth;  // which call of its kind in an attempt (open the folder, the file, the new file...)
  int error;
  int times = 1;        // how many calls in a row, from the nth on
  bool inSave = false;  // nth counts only the calls made once the save began
};

// The new file under a name of its own from the start, where no unnamed file can be made (FUSE,
// NFS, SMB).
inline const Fault kNoUnnamedFile{Call::Open, kUnnamed, EOPNOTSUPP, kEvery};

// The system's calls, as a disk that makes the faults. Counts start over at each attempt (each
// opening of the file, StartAttempt), so that an operation that starts over meets them again.
class FaultyDisk final : public DiskCalls {
 public:
  explicit FaultyDisk(std::vector<Fault> faults = {})
      : faults(std::move(faults)), fired(this->faults.size()) {}

  const std::vector<Fault> faults;
  mutable std::vector<int> fired;     // how often each fault was made
  std::function<void()> beforeWrite;  // run at every writev, mid-save

  void StartAttempt() {
    counts_.fill(0);
    saveCounts_.fill(0);
    saving_ = false;
  }
  // How often the call was made in this attempt.
  int Count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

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
      saving_ = true;  // the save's first call asks whether the file may be written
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

  std::optional<int> Hit(Call call) const {
    const auto kind = static_cast<std::size_t>(call);
    const int count = counts_[kind]++;
    const int saveCount = saving_ ? saveCounts_[kind]++ : -1;
    for (std::size_t index = 0; index < faults.size(); ++index) {
      const Fault& fault = faults[index];
      const int nth = fault.inSave ? saveCount : count;
      if (fault.call == call && nth >= fault.nth && nth - fault.nth < fault.times) {
        ++fired[index];
        return fault.error;
      }
    }
    return std::nullopt;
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

  mutable std::array<int, kCalls> counts_{};
  mutable std::array<int, kCalls> saveCounts_{};
  mutable bool saving_ = false;
  mutable std::vector<iovec> shortParts_;
};
