#pragma once

#include <string>
#include <string_view>

// The platform's wide-character calls want terminated strings; wchar_t is 16 bits wide there.
inline std::wstring TerminatedWide(std::u16string_view text) {
  return {text.begin(), text.end()};
}

// The same units back: copied whole, not converted one by one (which would cost the executable
// a conversion routine of its own).
inline std::u16string FromWide(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}
