#include "settings/win32/ToolTurn_win32.h"

#include <string>

#include "settings/SettingsFailure.h"
#include "settings/win32/RefusalWaits_win32.h"
#include "settings/win32/WinCalls_win32.h"

Handle TakeTurn(const SavePlan& plan) {
  const std::wstring lock =
      plan.copy.substr(0, plan.copy.size() - kCopySuffix.size()) + std::wstring(kLockSuffix);
  RefusalWaits waits(kLongestTurnWait, FailureKind::TurnHeld);
  Handle held;
  const DWORD error = waits.Retry(lock, [&] {
    held = Handle(Calls().CreateLockFile(lock.c_str()));
    if (held.valid()) {
      return static_cast<DWORD>(ERROR_SUCCESS);
    }
    // A lock pending deletion (the last run's, still open to a scanner) is refused as access
    // denied, as is a folder the user may not write: the status beneath the code tells them apart.
    const DWORD refused = GetLastError();
    return refused == ERROR_ACCESS_DENIED && Calls().RtlGetLastNtStatus() == STATUS_DELETE_PENDING
               ? static_cast<DWORD>(ERROR_DELETE_PENDING)
               : refused;
  });
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
  return held;
}
