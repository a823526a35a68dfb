#include "messages/SystemErrorText.h"

#include "messages/AdviceText.h"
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
constexpr std::u16string_view kLinkRefused = u"この種類のシンボリック リンクはたどれない設定です。";
constexpr std::u16string_view kNameTooLong = u"ファイルのパスが長すぎます。";
constexpr std::u16string_view kOther = u"予期しないエラーが起きました。";

// One row per class, in the enum's order.
constexpr ClassWords kClassWords[] = {
    {ErrorClass::AccessDenied, kAccessDenied, kAccessDeniedAdvice, kReadRefusedAdvice},
    {ErrorClass::InUse, kInUse, kCloseOtherProgramsAdvice, {}},
    {ErrorClass::DiskFull, kDiskFull, kDiskFullAdvice, {}},
    {ErrorClass::WriteProtected, kWriteProtected, kWriteProtectedAdvice, {}},
    {ErrorClass::NotFound, kNotFound, kNotFoundAdvice, {}},
    {ErrorClass::Device, kDevice, kDeviceAdvice, {}},
    {ErrorClass::Network, kNetwork, kNetworkAdvice, {}},
    {ErrorClass::OutOfMemory, kOutOfMemory, kOutOfMemoryAdvice, {}},
    {ErrorClass::NotAFile, kNotAFile, kNotRegularFileAdvice, {}},
    {ErrorClass::LinkLoop, kLinkLoop, kLinkAdvice, {}},
    {ErrorClass::LinkRefused, kLinkRefused, kLinkRefusedAdvice, {}},
    {ErrorClass::NameTooLong, kNameTooLong, kPathTooLongAdvice, {}},
    {ErrorClass::Other, kOther, kGeneralAdvice, {}},
};

constexpr bool InTheEnumsOrder() {
  for (std::size_t i = 0; i < std::size(kClassWords); ++i) {
    if (kClassWords[i].errorClass != static_cast<ErrorClass>(i)) {
      return false;
    }
  }
  return std::size(kClassWords) == static_cast<std::size_t>(ErrorClass::Other) + 1;
}
static_assert(InTheEnumsOrder(), "kClassWords: one row per ErrorClass, in the enum's order");

}  // namespace

const ClassWords& WordsOfClass(ErrorClass errorClass) {
  const auto index = static_cast<std::size_t>(errorClass);
  return index < std::size(kClassWords) ? kClassWords[index]
                                        : kClassWords[std::size(kClassWords) - 1];
}

std::u16string WithNote(std::u16string_view sentence, std::u16string_view note) {
  if (sentence.ends_with(kFullStop)) {
    sentence.remove_suffix(1);
  }
  std::u16string noted(sentence);
  noted += u'（';
  noted += note;
  noted += u'）';
  noted += kFullStop;
  return noted;
}

std::u16string WithErrorNumber(std::u16string_view sentence, std::uint32_t code) {
  return WithNote(sentence, u"エラー " + DecimalText(code));
}

std::u16string OwnCause(ErrorClass errorClass, std::uint32_t code) {
  return WithErrorNumber(WordsOfClass(errorClass).cause, code);
}
