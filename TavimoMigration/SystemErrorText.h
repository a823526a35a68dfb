#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The platform's words for one of its error codes (errno, or GetLastError() on Windows): the cause
// in one line and, for the codes users meet, what to do in one line (empty otherwise).
struct SystemErrorText {
  std::u16string cause;
  std::u16string advice;
};

// Provided by each platform edge (SystemErrorText_posix.cpp, SystemErrorText_win32.cpp).
SystemErrorText DescribeSystemError(std::uint32_t code);

using SystemErrorDescriber = SystemErrorText (*)(std::uint32_t code);

// A number as messages show it, in decimal digits.
inline std::u16string DecimalText(std::uint32_t number) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}
