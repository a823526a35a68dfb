#include "settings/win32/ProfileString_win32.h"

#include "settings/SettingsFailure.h"
#include "settings/win32/SystemCodes_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

// Whether a read that returned nothing says that the file could not be opened or read, as opposed
// to a missing file, section or key (ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND for its
// folder): a code that only a failure leaves, of a file in use or refused, a drive or a network
// that failed, memory or a quota that ran out, or a file the system cannot use. Not every code:
// Windows may leave others behind on a read that succeeded.
bool CouldNotRead(DWORD error) {
  return IsInUseCode(error) || IsAccessDeniedCode(error) || IsDeviceCode(error) ||
         IsNetworkCode(error) || IsOutOfMemoryCode(error) || error == ERROR_FILE_INVALID;
}

}  // namespace

std::wstring ReadProfileString(const WinCalls& calls, const std::wstring& section,
                               const std::wstring& key, const std::wstring& path) {
  // A value that fills the buffer is cut to its size less one, and that is returned; a quoted
  // value cut so loses its opening quote too, one character less (seen under Wine). Only a value
  // that leaves two characters free is surely whole: otherwise, read again with twice the room.
  std::wstring value(kFirstProfileBuffer, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        calls.GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value.data(),
                                       static_cast<DWORD>(value.size()), path.c_str());
    const DWORD error = GetLastError();
    if (length == 0 && CouldNotRead(error)) {
      throw SettingsFileError{{FailureKind::FileUnreadable, error}};
    }
    if (length + 2 < value.size()) {
      value.resize(length);
      return value;
    }
    if (value.size() >= kLargestProfileBuffer) {
      throw SettingsFileError{
          {FailureKind::ValueTooLong, 0, ValueName(FromWide(section), FromWide(key))}};
    }
    value.resize(value.size() * 2);
  }
}
