#include <windows.h>

#include <string>

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

NativePath GetSettingsFilePath() {
  // GetModuleFileNameW cuts the path to the buffer and says so only through the length it
  // returns: grow the buffer until the whole path fits, so that no folder is too deep.
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0) {
      throw SettingsFileError{{FailureKind::System, GetLastError()}};
    }
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);
  }
  const std::size_t separator = executable.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    throw SettingsFileError{{FailureKind::System, ERROR_PATH_NOT_FOUND}};
  }
  executable.resize(separator + 1);
  executable.append(kSettingsFileName.begin(), kSettingsFileName.end());
  return executable;
}
