#include <windows.h>

#include <string>

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"

NativePath GetSettingsFilePath() {
  // GetModuleFileNameW cuts the path to the buffer and says so only through the length it
  // returns: the buffer grows until the whole path fits, so that no folder is too deep.
  std::wstring executable = GrownToFit(
      [](wchar_t* buffer, DWORD size) { return Calls().GetModuleFileNameW(buffer, size); });
  if (executable.empty()) {
    throw SettingsFileError{{FailureKind::System, GetLastError()}};
  }
  const std::size_t separator = executable.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    throw SettingsFileError{{FailureKind::System, ERROR_PATH_NOT_FOUND}};
  }
  executable.resize(separator + 1);
  executable.append(kSettingsFileName.begin(), kSettingsFileName.end());
  return executable;
}
