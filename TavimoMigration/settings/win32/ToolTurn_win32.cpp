#include "settings/win32/ToolTurn_win32.h"

#include "settings/SettingsFailure.h"
#include "settings/win32/WinCalls_win32.h"

ToolTurn::ToolTurn() : mutex_(Calls().CreateMutexW(L"Global\\TavimoMigration.SettingsFile")) {
  if (!mutex_) {
    ThrowSystemFailure(GetLastError());
  }
  // Abandoned by a copy that was stopped: the turn is this one's all the same.
  const DWORD waited = Calls().WaitForSingleObject(mutex_, kLongestWait);
  if (waited == WAIT_FAILED || waited == WAIT_TIMEOUT) {
    const SettingsFailure failure =
        waited == WAIT_TIMEOUT ? SettingsFailure{FailureKind::HeldByAnotherProgram, WAIT_TIMEOUT}
                               : SettingsFailure{FailureKind::System, GetLastError()};
    Calls().CloseHandle(mutex_);
    throw SettingsFileError{failure};
  }
}

ToolTurn::~ToolTurn() {
  Calls().ReleaseMutex(mutex_);
  Calls().CloseHandle(mutex_);
}
