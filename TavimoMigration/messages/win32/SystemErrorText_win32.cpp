#include <windows.h>

#include <string>

#include "messages/SystemErrorText.h"
#include "settings/win32/SystemCodes_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

ErrorClass ClassOf(DWORD code) {
  if (IsInUseCode(code)) {
    return ErrorClass::InUse;
  }
  if (IsMissingCode(code)) {
    return ErrorClass::NotFound;
  }
  if (IsAccessDeniedCode(code)) {
    return ErrorClass::AccessDenied;
  }
  if (IsDeviceCode(code)) {
    return ErrorClass::Device;
  }
  if (IsNetworkCode(code)) {
    return ErrorClass::Network;
  }
  if (IsOutOfMemoryCode(code)) {
    return ErrorClass::OutOfMemory;
  }
  switch (code) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ErrorClass::DiskFull;
    case ERROR_WRITE_PROTECT:
      return ErrorClass::WriteProtected;
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorClass::NameTooLong;
    // A loop of links, or more than the system follows.
    case ERROR_CANT_RESOLVE_FILENAME:
      return ErrorClass::LinkLoop;
    // A link whose kind the system is set not to follow (a share's, or to one), or a file system
    // without links.
    case ERROR_SYMLINK_CLASS_DISABLED:
    case ERROR_SYMLINK_NOT_SUPPORTED:
      return ErrorClass::LinkRefused;
    default:
      return ErrorClass::Other;
  }
}

// The system's text for the code in Japanese, on one line; empty when Windows has none in
// Japanese (its display language is another, and no Japanese language pack is installed).
std::u16string JapaneseSystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string japanese = FromWide({text, length});
  LocalFree(text);
  // The system's texts end in a line break, which would leave a blank line in the message.
  while (!japanese.empty() && (japanese.back() == u'\n' || japanese.back() == u'\r')) {
    japanese.pop_back();
  }
  return japanese;
}

}  // namespace

// Our own words for every code of a known class; the system's own text, in Japanese, only for a
// code of no known class, else our words for that; the number either way.
SystemErrorText DescribeSystemError(std::uint32_t code) {
  const ErrorClass errorClass = ClassOf(code);
  const std::u16string japanese =
      errorClass == ErrorClass::Other ? JapaneseSystemText(code) : std::u16string();
  return {japanese.empty() ? OwnCause(errorClass, code) : WithErrorNumber(japanese, code),
          errorClass};
}
