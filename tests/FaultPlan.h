// Which calls of a table of system calls fail, and how: the fault rows both edges' fakes take
// (FaultyDisk.h for the native disk calls, FaultyWinCalls.h for the Windows adapter's calls).
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

constexpr int kEvery = std::numeric_limits<int>::max();

// A fault: from the nth call of its kind on (counting from 0), times calls in a row fail with
// error, an errno or a Windows code (or do what a fake gives a negative error to mean).
template <typename CallId>
struct BasicFault {
  CallId call;
  int nth = 0;
  int error = 0;
  int times = 1;
  bool inSave = false;  // nth counts only the calls made once the save began
};

// Counts the calls of each kind and tells which one a fault takes. Counts start over at each
// attempt (StartAttempt), so that an operation that starts over meets the faults again.
template <typename CallId, std::size_t kCallCount>
class FaultPlan {
 public:
  using Fault = BasicFault<CallId>;

  explicit FaultPlan(std::vector<Fault> faults = {})
      : faults(std::move(faults)), fired(this->faults.size()) {}

  const std::vector<Fault> faults;
  mutable std::vector<int> fired;  // how often each fault was made

  void StartAttempt() {
    counts_.fill(0);
    saveCounts_.fill(0);
    saving_ = false;
  }
  // From here on the calls are the save's (for the faults counted inSave).
  void StartSave() const { saving_ = true; }
  // How often the call was made in this attempt.
  int Count(CallId call) const { return counts_[static_cast<std::size_t>(call)]; }

  // Counts the call; the error of the first fault that takes it, or nothing.
  std::optional<int> Hit(CallId call) const {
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

 private:
  mutable std::array<int, kCallCount> counts_{};
  mutable std::array<int, kCallCount> saveCounts_{};
  mutable bool saving_ = false;
};
