#pragma once

#include <cstdint>
#include <string>

// The platform's words for one of its error codes (errno, or GetLastError() on Windows): the cause
// in one line and, for the codes users meet, what to do in one line (empty otherwise).
struct SystemErrorText {
  std::u16string cause;
  std::u16string advice;
};

// Provided by each platform edge (SystemErrorText_posix.cpp, SystemErrorText_win32.cpp).
SystemErrorText DescribeSystemError(std::uint32_t code);

using SystemErrorDescriber = SystemErrorText (*)(std::uint32_t code);
