#include <windows.h>

#include <string>

#include "messages/SystemErrorText.h"
#include "text/DecimalText.h"
#include "text/win32/WideText_win32.h"

namespace {

// Never another user: elevated, the tool would write the file under Program Files while the
// utility reads its VirtualStore copy.
constexpr std::u16string_view kAccessDeniedAdvice =
    u"設定ファイルの読み取り専用属性を外してから、もう一度実行してください。"
    u"「管理者として実行」は使わないでください。";
constexpr std::u16string_view kFileInUseAdvice =
    u"Tavimo など設定ファイルを開いているプログラムを終了してから、もう一度実行してください。";
constexpr std::u16string_view kDiskFullAdvice =
    u"不要なファイルを削除してディスクの空きを作ってから、もう一度実行してください。";
constexpr std::u16string_view kWriteProtectedAdvice =
    u"ディスクの書き込み禁止を解除してから、もう一度実行してください。";
constexpr std::u16string_view kPathNotFoundAdvice =
    u"設定ファイルのフォルダーがあることを確かめてから、もう一度実行してください。";
constexpr std::u16string_view kNoSystemText = u"Windows のエラーです。";

std::u16string_view Advice(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return kAccessDeniedAdvice;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kFileInUseAdvice;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFullAdvice;
    case ERROR_WRITE_PROTECT:
      return kWriteProtectedAdvice;
    case ERROR_PATH_NOT_FOUND:
      return kPathNotFoundAdvice;
    default:
      return {};
  }
}

}  // namespace

// The system's own text for the code, in the user's language, with the number.
SystemErrorText DescribeSystemError(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string cause = FromWide({text, length});
  LocalFree(text);
  // The system's texts end in a line break, which would leave a blank line in the message.
  while (!cause.empty() && (cause.back() == u'\n' || cause.back() == u'\r')) {
    cause.pop_back();
  }
  if (cause.empty()) {
    cause = kNoSystemText;
  }
  cause += u"（エラー " + DecimalText(code) + u"）";
  return {std::move(cause), std::u16string(Advice(code))};
}
