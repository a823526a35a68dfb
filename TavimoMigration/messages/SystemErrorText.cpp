#include "messages/SystemErrorText.h"

#include "text/DecimalText.h"

namespace {

constexpr char16_t kFullStop = u'。';

constexpr std::u16string_view kAccessDenied = u"アクセスが拒否されました。";
constexpr std::u16string_view kInUse = u"ほかのプログラムがファイルを使用中です。";
constexpr std::u16string_view kDiskFull = u"ディスクの空き領域が足りません。";
constexpr std::u16string_view kWriteProtected = u"ドライブが書き込み禁止になっています。";
constexpr std::u16string_view kNotFound = u"ファイルまたはフォルダーが見つかりません。";
constexpr std::u16string_view kDevice = u"ドライブの読み書きに失敗しました。";
constexpr std::u16string_view kNetwork = u"ネットワーク上のフォルダーに接続できません。";
constexpr std::u16string_view kNotAFile = u"Tavimo.ini がフォルダーです。";
constexpr std::u16string_view kLinkLoop = u"シンボリック リンクが多すぎるか、循環しています。";
constexpr std::u16string_view kNameTooLong = u"ファイルのパスが長すぎます。";
constexpr std::u16string_view kOther = u"予期しないエラーが起きました。";

std::u16string_view Cause(ErrorClass errorClass) {
  switch (errorClass) {
    case ErrorClass::AccessDenied:
      return kAccessDenied;
    case ErrorClass::InUse:
      return kInUse;
    case ErrorClass::DiskFull:
      return kDiskFull;
    case ErrorClass::WriteProtected:
      return kWriteProtected;
    case ErrorClass::NotFound:
      return kNotFound;
    case ErrorClass::Device:
      return kDevice;
    case ErrorClass::Network:
      return kNetwork;
    case ErrorClass::OutOfMemory:
      return kOutOfMemory;
    case ErrorClass::NotAFile:
      return kNotAFile;
    case ErrorClass::LinkLoop:
      return kLinkLoop;
    case ErrorClass::NameTooLong:
      return kNameTooLong;
    case ErrorClass::Other:
      break;
  }
  return kOther;
}

}  // namespace

std::u16string WithErrorNumber(std::u16string_view sentence, std::uint32_t code) {
  if (sentence.ends_with(kFullStop)) {
    sentence.remove_suffix(1);
  }
  return std::u16string(sentence) + u"（エラー " + DecimalText(code) + u"）" + kFullStop;
}

std::u16string OwnCause(ErrorClass errorClass, std::uint32_t code) {
  return WithErrorNumber(Cause(errorClass), code);
}
