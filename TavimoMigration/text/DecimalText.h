#pragma once

#include <cstdint>
#include <string>

// A number as messages show it, in decimal digits.
inline std::u16string DecimalText(std::uint32_t number) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}
