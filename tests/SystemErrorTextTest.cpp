// The native build's words for the errno classes a load or a save meets, and the system's own
// text for any other.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "messages/SystemErrorText.h"
#include "text/TextEncoding.h"

namespace {

TEST(DescribeSystemErrorTest, OwnWordsForEachClassWithAdvice) {
  const struct {
    int code;
    std::u16string_view cause;
  } cases[] = {
      {EACCES, u"設定ファイルまたはそのフォルダーへのアクセスが拒否されました。"},
      {EPERM, u"設定ファイルまたはそのフォルダーへのアクセスが拒否されました。"},
      {EROFS, u"設定ファイルのあるドライブは読み取り専用です。"},
      {ENOSPC, u"ディスクの空き領域が足りません。"},
      {EDQUOT, u"ディスクの空き領域が足りません。"},
      {EISDIR, u"Tavimo.ini がフォルダーです。"},
      {ELOOP, u"リンクが多すぎるか、循環しています。"},
      {EMLINK, u"リンクが多すぎるか、循環しています。"},
      {ENOENT, u"設定ファイルのフォルダーが見つかりません。"},
      {ENOTDIR, u"設定ファイルのフォルダーが見つかりません。"},
      {EIO, u"ディスクの読み書きに失敗しました。"},
      {ENAMETOOLONG, u"設定ファイルのパスが長すぎます。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemErrorText text = DescribeSystemError(static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(text.cause, c.cause);
    EXPECT_TRUE(text.advice.ends_with(u"もう一度実行してください。")) << ToUtf8(text.advice);
  }
}

TEST(DescribeSystemErrorTest, AnyOtherCodeIsTheSystemsTextAndNumber) {
  const SystemErrorText text = DescribeSystemError(EBADF);
  EXPECT_EQ(text.cause, FromUtf8(std::strerror(EBADF)) + u"（エラー " +
                            FromUtf8(std::to_string(EBADF)) + u"）");
  EXPECT_TRUE(text.advice.empty());
}

}  // namespace
