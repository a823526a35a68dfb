// The native build's words for errno: our own, in Japanese, for every code (the C library's text
// follows the locale, often English), with the number, and the class that chooses the advice.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "messages/SystemErrorText.h"
#include "text/TextEncoding.h"

namespace {

std::u16string Numbered(std::u16string_view sentence, int code) {
  return std::u16string(sentence) + u"（エラー " + FromUtf8(std::to_string(code)) + u"）。";
}

TEST(DescribeSystemErrorTest, OwnWordsForEachClass) {
  const struct {
    int code;
    ErrorClass errorClass;
    std::u16string_view cause;  // before the number
  } cases[] = {
      {EACCES, ErrorClass::AccessDenied, u"アクセスが拒否されました"},
      {EPERM, ErrorClass::AccessDenied, u"アクセスが拒否されました"},
      {EBUSY, ErrorClass::InUse, u"ほかのプログラムがファイルを使用中です"},
      {EROFS, ErrorClass::WriteProtected, u"ドライブが書き込み禁止になっています"},
      {ENOSPC, ErrorClass::DiskFull, u"ディスクの空き領域が足りません"},
      {EDQUOT, ErrorClass::DiskFull, u"ディスクの空き領域が足りません"},
      {EISDIR, ErrorClass::NotAFile, u"Tavimo.ini がフォルダーです"},
      {ELOOP, ErrorClass::LinkLoop, u"シンボリック リンクが多すぎるか、循環しています"},
      {EMLINK, ErrorClass::LinkLoop, u"シンボリック リンクが多すぎるか、循環しています"},
      {ENOENT, ErrorClass::NotFound, u"ファイルまたはフォルダーが見つかりません"},
      {ENOTDIR, ErrorClass::NotFound, u"ファイルまたはフォルダーが見つかりません"},
      {EIO, ErrorClass::Device, u"ドライブの読み書きに失敗しました"},
      {ESTALE, ErrorClass::Network, u"ネットワーク上のフォルダーに接続できません"},
      {ENOMEM, ErrorClass::OutOfMemory, u"メモリが足りません"},
      {ENAMETOOLONG, ErrorClass::NameTooLong, u"ファイルのパスが長すぎます"},
      {EBADF, ErrorClass::Other, u"予期しないエラーが起きました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemErrorText text = DescribeSystemError(static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(text.cause, Numbered(c.cause, c.code));
    EXPECT_EQ(text.errorClass, c.errorClass);
  }
}

// Whatever the code and the locale: no English word, only the file's name.
TEST(DescribeSystemErrorTest, NoEnglishForAnyCode) {
  for (std::uint32_t code = 1; code < 200; ++code) {
    SCOPED_TRACE(code);
    std::u16string cause = DescribeSystemError(code).cause;
    if (const std::size_t name = cause.find(u"Tavimo.ini"); name != std::u16string::npos) {
      cause.erase(name, 10);
    }
    EXPECT_EQ(cause.find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              std::u16string::npos)
        << ToUtf8(cause);
  }
}

// The number goes before the full stop, whether or not the system's sentence has one.
TEST(WithErrorNumberTest, BeforeTheFullStop) {
  EXPECT_EQ(WithErrorNumber(u"別のプロセスが使用中です。", 32),
            u"別のプロセスが使用中です（エラー 32）。");
  EXPECT_EQ(WithErrorNumber(u"使用中です", 32), u"使用中です（エラー 32）。");
  EXPECT_EQ(WithErrorNumber(u"一つ目です。二つ目です。", 5),
            u"一つ目です。二つ目です（エラー 5）。");
}

}  // namespace
