// The Windows adapter's calls as a system that fails or refuses any of them, for the tests of
// opening and saving: each call of the list (settings/win32/WinCalls_win32.h), its name, and a fake
// that makes the faults it is given (the rows of FaultPlan.h, as the native FaultyDisk takes) and
// otherwise makes the real call. A test fails one call by giving a row; where a call must answer
// otherwise (another code page, a path of its own), it overrides that call and asks this one for
// the rest.
#pragma once

#include <windows.h>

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

// error: the Windows code the call leaves for GetLastError(); or an NTSTATUS (negative, its top
// bit set), whose code the call leaves while RtlGetLastNtStatus answers the status, as after a
// real call that failed so.
using WinFault = BasicFault<WinCall>;

// The table of calls while it lives: a faulted call fails as the call does (the value beside it in
// the list, and its code). Sleep never sleeps: the time asked for is added to slept, so that the
// waits run without waiting.
class FaultyWinCalls : public WinCalls, public FaultPlan<WinCall, kWinCalls> {
 public:
  explicit FaultyWinCalls(std::vector<WinFault> faults = {}) : FaultPlan(std::move(faults)) {
    UseCalls(this);
  }
  ~FaultyWinCalls() override { UseCalls(nullptr); }
  FaultyWinCalls(const FaultyWinCalls&) = delete;
  FaultyWinCalls& operator=(const FaultyWinCalls&) = delete;

  mutable DWORD slept = 0;  // milliseconds

#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) \
  result Name parameters const override {                                  \
    if (const std::optional<int> error = Hit(WinCall::Name)) {             \
      LeaveError(*error);                                                  \
      return failed;                                                       \
    }                                                                      \
    return Pass(&WinCalls::Name, std::forward_as_tuple arguments);         \
  }
  TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL

 private:
  // The code and the status a failed call leaves: a code's own status is none the adapter tells
  // apart.
  static void LeaveError(int error) {
    RtlSetLastWin32ErrorAndNtStatusFromNtStatus(error < 0 ? static_cast<NTSTATUS>(error)
                                                          : STATUS_UNSUCCESSFUL);
    if (error >= 0) {
      SetLastError(static_cast<DWORD>(error));
    }
  }

  // The real call; Sleep, the one call without a result, is only counted.
  template <typename Result, typename... Parameters, typename Arguments>
  Result Pass(Result (WinCalls::*call)(Parameters...) const, Arguments arguments) const {
    if constexpr (std::is_void_v<Result>) {
      slept += std::get<0>(arguments);
    } else {
      return std::apply([&](auto&... given) { return (WinCalls::Real().*call)(given...); },
                        arguments);
    }
  }
};
