#pragma once

#include <string>
#include <string_view>

// UTF-16LE bytes of text given in UTF-16 units (no byte-order mark), built without the engine's
// own encoder so that tests do not check it against itself.
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
