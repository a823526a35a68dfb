#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The classes of the platform's error codes that users meet. Each has a cause in our own words
// and a step of its own, in one table (SystemErrorText.cpp), the same on every build.
enum class ErrorClass {
  AccessDenied,
  InUse,           // another program has the file open or locked
  DiskFull,        // no space, or the user's quota
  WriteProtected,  // the drive, or the file system, takes no writes
  NotFound,        // the file or a folder on its path
  Device,          // the drive failed or is gone
  Network,         // the network folder cannot be reached
  OutOfMemory,
  NotAFile,     // a folder where the file should be
  LinkLoop,     // too many symbolic links, or a loop of them
  LinkRefused,  // a link the system or the network folder does not follow
  NameTooLong,  // a name or path past the system's limit
  Other,
};

// Shared with the failure that is no platform's code (FailureMessage.cpp).
inline constexpr std::u16string_view kOutOfMemory = u"メモリが足りません。";

// A class's row: its cause, what to do, and what to do where the file could not even be read,
// when that differs (a refused read is never the read-only attribute, which blocks writing only).
struct ClassWords {
  ErrorClass errorClass;
  std::u16string_view cause;
  std::u16string_view advice;
  std::u16string_view readAdvice;
};

const ClassWords& WordsOfClass(ErrorClass errorClass);

// A platform's code in words: the cause, one sentence ending with the code's number, and its
// class.
struct SystemErrorText {
  std::u16string cause;
  ErrorClass errorClass;
};

// Provided by each platform edge (SystemErrorText_posix.cpp, SystemErrorText_win32.cpp).
SystemErrorText DescribeSystemError(std::uint32_t code);

using SystemErrorDescriber = SystemErrorText (*)(std::uint32_t code);

// A sentence with a note in brackets before its full stop: "…ありません（コード ページ 1252）。".
std::u16string WithNote(std::u16string_view sentence, std::u16string_view note);

// A sentence with the code's number before its full stop: "アクセスが拒否されました（エラー 5）。".
std::u16string WithErrorNumber(std::u16string_view sentence, std::uint32_t code);

// Our own words for a class of codes, with the code's number.
std::u16string OwnCause(ErrorClass errorClass, std::uint32_t code);
