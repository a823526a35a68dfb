#include "settings/ProfileString_win32.h"

std::optional<std::wstring> ReadProfileString(ProfileStringReader read, const std::wstring& section,
                                              const std::wstring& key, const std::wstring& path) {
  // A value that fills the buffer is cut to its size less one, and that is returned; a quoted
  // value cut so loses its opening quote too, one character less (seen under Wine). Only a value
  // that leaves two characters free is surely whole: otherwise, read again with twice the room.
  std::wstring value(kFirstProfileBuffer, L'\0');
  for (;;) {
    const DWORD length = read(section.c_str(), key.c_str(), L"", value.data(),
                              static_cast<DWORD>(value.size()), path.c_str());
    if (length + 2 < value.size()) {
      value.resize(length);
      return value;
    }
    if (value.size() >= kLargestProfileBuffer) {
      return std::nullopt;
    }
    value.resize(value.size() * 2);
  }
}
