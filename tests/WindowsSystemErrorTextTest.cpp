// Windows' codes in words: Japanese whatever the display language (our own plain words for a code
// of a known class; Windows' own text, when it has it in Japanese, only for a code of none), on
// one line, with the number, and the class that chooses the advice.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "messages/SystemErrorText.h"

namespace {

std::u16string Number(DWORD code) {
  const std::string digits = std::to_string(code);
  return u"（エラー " + std::u16string(digits.begin(), digits.end()) + u"）。";
}

TEST(DescribeSystemErrorTest, JapaneseOnOneLineWithNumberAndClass) {
  const struct {
    DWORD code;
    ErrorClass errorClass;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorClass::NotFound},
      {ERROR_PATH_NOT_FOUND, ErrorClass::NotFound},
      {ERROR_ACCESS_DENIED, ErrorClass::AccessDenied},
      {ERROR_NOT_ENOUGH_MEMORY, ErrorClass::OutOfMemory},
      {ERROR_OUTOFMEMORY, ErrorClass::OutOfMemory},
      {ERROR_WRITE_PROTECT, ErrorClass::WriteProtected},
      {ERROR_NOT_READY, ErrorClass::Device},
      {ERROR_CRC, ErrorClass::Device},
      {ERROR_SHARING_VIOLATION, ErrorClass::InUse},
      {ERROR_LOCK_VIOLATION, ErrorClass::InUse},
      {ERROR_HANDLE_DISK_FULL, ErrorClass::DiskFull},
      {ERROR_BAD_NETPATH, ErrorClass::Network},
      {ERROR_NETNAME_DELETED, ErrorClass::Network},
      {ERROR_DISK_FULL, ErrorClass::DiskFull},
      {ERROR_FILENAME_EXCED_RANGE, ErrorClass::NameTooLong},
      {ERROR_CANT_RESOLVE_FILENAME, ErrorClass::LinkLoop},
      {ERROR_SYMLINK_CLASS_DISABLED, ErrorClass::LinkRefused},
      {ERROR_SYMLINK_NOT_SUPPORTED, ErrorClass::LinkRefused},
      {ERROR_DELETE_PENDING, ErrorClass::InUse},
      {ERROR_USER_MAPPED_FILE, ErrorClass::InUse},
      {ERROR_INVALID_NAME, ErrorClass::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemErrorText text = DescribeSystemError(c.code);
    EXPECT_EQ(text.errorClass, c.errorClass);
    if (c.errorClass != ErrorClass::Other) {
      EXPECT_EQ(text.cause, OwnCause(c.errorClass, c.code));
    }
    ASSERT_GT(text.cause.size(), Number(c.code).size());
    EXPECT_TRUE(text.cause.ends_with(Number(c.code)));
    EXPECT_EQ(text.cause.find_first_of(u"\r\n"), std::u16string::npos);
    // Japanese, not English: kana or kanji in the words before the number (whose エラー is
    // katakana whatever the words are), and no English word (an abbreviation such as CRC may stand
    // in Windows' Japanese text).
    const std::u16string_view words =
        std::u16string_view(text.cause).substr(0, text.cause.size() - Number(c.code).size());
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](char16_t unit) {
      return unit >= u'\u3040' && unit <= u'\u9fff';
    })) << "no kana or kanji before the number";
    EXPECT_EQ(text.cause.find_first_of(u"abcdefghijklmnopqrstuvwxyz"), std::u16string::npos);
  }
}

// A code that Windows has no text for (the customer bit is set: never one of the system's).
TEST(DescribeSystemErrorTest, CodeWithoutTextIsOurOwnWords) {
  const SystemErrorText text = DescribeSystemError(0x20000001);
  EXPECT_EQ(text.cause, u"予期しないエラーが起きました（エラー 536870913）。");
  EXPECT_EQ(text.errorClass, ErrorClass::Other);
}

}  // namespace
