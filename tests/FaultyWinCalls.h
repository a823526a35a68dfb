// The Windows adapter's calls as a system that fails or refuses any of them, for the tests of
// opening and saving: each call of the list (settings/win32/WinCalls_win32.h), its name, and a fake
// that makes the faults it is given (the rows of FaultPlan.h, as the native FaultyDisk takes) and
// otherwise makes the real call. A test fails one call by giving a row; where a call must answer
// otherwise (another code page, a path of its own), it overrides that call and asks this one for
// the rest.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "FaultPlan.h"
#include "settings/win32/WinCalls_win32.h"

// ntdll's, which the tests link with (not declared by the system's headers).
extern "C" NTSYSAPI VOID NTAPI RtlSetLastWin32ErrorAndNtStatusFromNtStatus(NTSTATUS status);

enum class WinCall {
#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) Name,
  TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL
};

// The name of each call, as the tests print it.
constexpr const char* kWinCallNames[] = {
#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) #Name,
    TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL
};
constexpr std::size_t kWinCalls = std::size(kWinCallNames);

inline const char* CallName(WinCall call) {
  return kWinCallNames[static_cast<std::size_t>(call)];
}

// error: the Windows code the call leaves for GetLastError(); or, negative, an NTSTATUS (such as
// kStatusDeletePending): the call then fails as Windows fails it for that status, leaving the
// status's code for GetLastError() and the status for RtlGetLastNtStatus.
using WinFault = BasicFault<WinCall>;

// The table of calls while it lives: a faulted call fails as the call does (the value beside it in
// the list, and its code). The clock is the fake's own: GetTickCount64 answers clock, which Sleep
// moves on without sleeping (adding the time to slept too) and each faulted call by faultCost, so
// that the waits run without waiting and a refused try may be made to take time.
class FaultyWinCalls : public WinCalls, public FaultPlan<WinCall, kWinCalls> {
 public:
  explicit FaultyWinCalls(std::vector<WinFault> faults = {}) : FaultPlan(std::move(faults)) {
    UseCalls(this);
  }
  ~FaultyWinCalls() override { UseCalls(nullptr); }
  FaultyWinCalls(const FaultyWinCalls&) = delete;
  FaultyWinCalls& operator=(const FaultyWinCalls&) = delete;

  mutable DWORD slept = 0;      // milliseconds
  mutable ULONGLONG clock = 0;  // milliseconds
  ULONGLONG faultCost = 0;      // milliseconds each faulted call takes

#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) \
  result Name parameters const override {                                  \
    if (const std::optional<int> error = Hit(WinCall::Name)) {             \
      Fail(*error);                                                        \
      return failed;                                                       \
    }                                                                      \
    return Pass(&WinCalls::Name, std::forward_as_tuple arguments);         \
  }
  TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL

 private:
  void Fail(int error) const {
    clock += faultCost;
    // The status a faulted code stands for is none that the adapter tells apart.
    status_ = error < 0 ? error : 0;
    SetLastError(error < 0 ? RtlNtStatusToDosError(error) : static_cast<DWORD>(error));
  }

  // The real call, but for the clock's (Sleep, the one call without a result, and GetTickCount64,
  // the one with a ULONGLONG) and, right after a faulted call, the status it left.
  template <typename Result, typename... Parameters, typename Arguments>
  Result Pass(Result (WinCalls::*call)(Parameters...) const, Arguments arguments) const {
    if constexpr (std::is_void_v<Result>) {
      slept += std::get<0>(arguments);
      clock += std::get<0>(arguments);
    } else if constexpr (std::is_same_v<Result, ULONGLONG>) {
      return clock;
    } else {
      if constexpr (std::is_same_v<decltype(call), decltype(&WinCalls::RtlGetLastNtStatus)>) {
        if (status_) {
          return *status_;
        }
      }
      status_.reset();
      return std::apply([&](auto&... given) { return (WinCalls::Real().*call)(given...); },
                        arguments);
    }
  }

  mutable std::optional<LONG> status_;  // left by the last call, when it was faulted
};
