#pragma once

#include <string>
#include <string_view>

// The platform's wide-character calls want terminated strings; wchar_t is 16 bits wide there.
inline std::wstring TerminatedWide(std::u16string_view text) {
  return {text.begin(), text.end()};
}
