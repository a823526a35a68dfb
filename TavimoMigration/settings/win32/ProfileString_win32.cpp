#include "settings/win32/ProfileString_win32.h"

#include <algorithm>
#include <iterator>

#include "settings/SettingsFailure.h"
#include "settings/win32/SystemCodes_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

// The codes with which a read says that the file could not be opened or read, as opposed to a
// missing file, section or key (ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND for its folder):
// those of a file in use (IsInUseCode) and these. A closed list: Windows may leave other codes
// behind on a read that succeeded.
constexpr DWORD kCouldNotRead[] = {
    ERROR_ACCESS_DENIED, ERROR_NOT_READY,           ERROR_CRC,
    ERROR_READ_FAULT,    ERROR_GEN_FAILURE,         ERROR_NOT_ENOUGH_MEMORY,
    ERROR_OUTOFMEMORY,   ERROR_BAD_NETPATH,         ERROR_DEV_NOT_EXIST,
    ERROR_UNEXP_NET_ERR, ERROR_NETNAME_DELETED,     ERROR_FILE_INVALID,
    ERROR_IO_DEVICE,     ERROR_NO_SYSTEM_RESOURCES,
};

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
    if (length == 0 && (IsInUseCode(error) ||
                        std::ranges::find(kCouldNotRead, error) != std::end(kCouldNotRead))) {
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
