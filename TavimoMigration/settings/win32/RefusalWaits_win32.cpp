#include "settings/win32/RefusalWaits_win32.h"

#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/WinCalls_win32.h"

bool IsBriefRefusal(DWORD error, const std::wstring& path, Denial denial) {
  if (IsInUseCode(error)) {
    return true;
  }
  if (error != ERROR_ACCESS_DENIED) {
    return false;
  }
  // Asked first: the status is the refused call's only until the next call fails.
  if (Calls().RtlGetLastNtStatus() == kStatusDeletePending) {
    return true;
  }
  if (denial == Denial::Final) {
    return false;
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return false;
  }
  const Handle file(
      Calls().CreateFileW(path.c_str(), DELETE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  return file.valid() || IsInUseCode(GetLastError());
}

ULONGLONG RefusalWaits::Now() {
  return Calls().GetTickCount64();
}

bool RefusalWaits::TryAgain(Tries& tries, DWORD error, const std::wstring& path, Denial denial) {
  if (error == ERROR_SUCCESS || !IsBriefRefusal(error, path, denial)) {
    if (tries.refusedSince) {
      spent_ += Now() - *tries.refusedSince;
    }
    return false;
  }
  tries.refusedSince = tries.refusedSince.value_or(tries.lastStarted);
  if (spent_ + (Now() - *tries.refusedSince) >= longest_) {
    throw SettingsFileError{{outlasted_, error}};
  }
  Calls().Sleep(kWaitStep);
  return true;
}
