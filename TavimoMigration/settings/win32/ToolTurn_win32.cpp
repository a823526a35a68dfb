#include "settings/win32/ToolTurn_win32.h"

#include <string>
#include <utility>

#include "settings/SettingsFailure.h"
#include "settings/win32/RefusalWaits_win32.h"
#include "settings/win32/WinCalls_win32.h"

DWORD TakeTurn(const SavePlan& plan, std::vector<Handle>& turns) {
  const std::wstring lock =
      plan.copy.substr(0, plan.copy.size() - kCopySuffix.size()) + std::wstring(kLockSuffix);
  RefusalWaits waits(kLongestTurnWait, FailureKind::TurnHeld);
  Handle held;
  // A lock pending deletion (the last run's, still open to a scanner) is waited out; a folder the
  // user may not write is not (RefusalWaits tells them apart).
  const DWORD error = waits.Retry(lock, [&] {
    held = Handle(Calls().CreateLockFile(lock.c_str()));
    return held.valid() ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
  });
  if (error == ERROR_SUCCESS) {
    turns.push_back(std::move(held));
  }
  return error;
}
