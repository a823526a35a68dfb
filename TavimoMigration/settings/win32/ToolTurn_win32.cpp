#include "settings/win32/ToolTurn_win32.h"

#include "settings/SettingsFailure.h"
#include "settings/win32/WinCalls_win32.h"

ToolTurn::ToolTurn() : mutex_(Calls().CreateMutexW(L"Global\\TavimoMigration.SettingsFile")) {
  if (!mutex_) {
    ThrowSystemFailure(GetLastError());
  }
  // Abandoned by a copy that was stopped: the turn is this one's all the same.
  if (Calls().WaitForSingleObject(mutex_) == WAIT_FAILED) {
    const DWORD error = GetLastError();
    Calls().CloseHandle(mutex_);
    ThrowSystemFailure(error);
  }
}

ToolTurn::~ToolTurn() {
  Calls().ReleaseMutex(mutex_);
  Calls().CloseHandle(mutex_);
}
