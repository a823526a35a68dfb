// The system's words for a Windows error code, as the failure message shows them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "messages/SystemErrorText.h"

namespace {

// The system's own text on one line, with the number; advice for the codes users meet.
TEST(DescribeSystemErrorTest, SystemTextOnOneLineWithNumberAndAdvice) {
  const struct {
    DWORD code;
    std::u16string_view adviceStart;  // empty: no advice
  } cases[] = {
      {ERROR_ACCESS_DENIED, u"設定ファイルの読み取り専用属性を外してから"},
      {ERROR_SHARING_VIOLATION, u"Tavimo など設定ファイルを開いているプログラムを終了して"},
      {ERROR_LOCK_VIOLATION, u"Tavimo など設定ファイルを開いているプログラムを終了して"},
      {ERROR_DISK_FULL, u"不要なファイルを削除して"},
      {ERROR_WRITE_PROTECT, u"ディスクの書き込み禁止を解除して"},
      {ERROR_PATH_NOT_FOUND, u"設定ファイルのフォルダーがあることを確かめて"},
      {ERROR_INVALID_NAME, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemErrorText text = DescribeSystemError(c.code);
    const std::string digits = std::to_string(c.code);
    const std::u16string number =
        u"（エラー " + std::u16string(digits.begin(), digits.end()) + u"）";
    ASSERT_GT(text.cause.size(), number.size());
    EXPECT_TRUE(text.cause.ends_with(number));
    EXPECT_EQ(text.cause.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_TRUE(text.advice.starts_with(c.adviceStart));
    EXPECT_EQ(text.advice.empty(), c.adviceStart.empty());
  }
}

}  // namespace
