#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A number in decimal digits, "-" first when it is negative, zero-padded to minimumDigits. Working
// on the unsigned magnitude covers the most negative number without overflow. (Written out rather
// than through std::to_string, which would link the C runtime's whole formatter into the Windows
// executable.)
inline std::u16string DecimalText(std::int64_t number, std::size_t minimumDigits = 1) {
  std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() < minimumDigits) {
    digits.insert(0, minimumDigits - digits.size(), u'0');
  }
  return number < 0 ? u'-' + digits : digits;
}
