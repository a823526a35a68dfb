#include "settings/win32/RefusalWaits_win32.h"

#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/WinCalls_win32.h"

bool IsBriefRefusal(DWORD error, const std::wstring& path) {
  if (IsInUseCode(error)) {
    return true;
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

void RefusalWaits::Wait(DWORD error) {
  if (waited_ >= longest_) {
    throw SettingsFileError{{outlasted_, error}};
  }
  Calls().Sleep(kWaitStep);
  waited_ += kWaitStep;
}
