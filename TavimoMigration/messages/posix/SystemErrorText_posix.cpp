#include <cerrno>
#include <cstring>
#include <string>

#include "messages/AdviceText.h"
#include "messages/SystemErrorText.h"
#include "text/DecimalText.h"
#include "text/TextEncoding.h"

// Our own words for the errno classes a load or a save meets; for any other, the system's text.
SystemErrorText DescribeSystemError(std::uint32_t code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return {u"設定ファイルまたはそのフォルダーへのアクセスが拒否されました。",
              u"設定ファイルが読み取り専用でないこと、フォルダーに書き込めることを確かめてから、"
              u"もう一度実行してください。"};
    case EROFS:
      return {u"設定ファイルのあるドライブは読み取り専用です。",
              u"書き込めるドライブに移してから、もう一度実行してください。"};
    case ENOSPC:
    case EDQUOT:
      return {u"ディスクの空き領域が足りません。",
              u"不要なファイルを削除して空きを作ってから、もう一度実行してください。"};
    case EISDIR:
      return {u"Tavimo.ini がフォルダーです。", std::u16string(kNotRegularFileAdvice)};
    case ELOOP:
    case EMLINK:
      return {u"リンクが多すぎるか、循環しています。",
              u"Tavimo.ini のリンクの行き先を確かめてから、もう一度実行してください。"};
    case ENOENT:
    case ENOTDIR:
      return {u"設定ファイルのフォルダーが見つかりません。",
              u"フォルダーがあることを確かめてから、もう一度実行してください。"};
    case EIO:
      return {u"ディスクの読み書きに失敗しました。",
              u"ディスクの状態を確かめてから、もう一度実行してください。"};
    case ENAMETOOLONG:
      return {u"設定ファイルのパスが長すぎます。", std::u16string(kPathTooLongAdvice)};
    default:
      return {FromUtf8(std::strerror(static_cast<int>(code))) + u"（エラー " + DecimalText(code) +
                  u"）",
              {}};
  }
}
