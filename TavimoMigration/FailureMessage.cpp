#include "FailureMessage.h"

namespace {

constexpr std::u16string_view kSettingsFileLabel = u"設定ファイル: ";
constexpr std::u16string_view kAdviceForAnyCause =
    u"原因を取り除いてから、もう一度実行してください。";

constexpr std::u16string_view kFileUnreadable = u"設定ファイルを読み込めません: ";
constexpr std::u16string_view kFileUnreadableAdvice =
    u"設定ファイルのアクセス許可を確かめてから、もう一度実行してください。";
constexpr std::u16string_view kNotRegularFile =
    u"Tavimo.ini がファイルではありません（フォルダーなど）。";
constexpr std::u16string_view kNotRegularFileAdvice =
    u"それを別の場所に移すか名前を変えてから、もう一度実行してください。";
constexpr std::u16string_view kPathTooLong = u"設定ファイルのパスが長すぎます（260 文字以上）。";
constexpr std::u16string_view kPathTooLongAdvice =
    u"Tavimo のフォルダーをパスの短い場所に移してから、もう一度実行してください。";
constexpr std::u16string_view kValueTooLong = u"値が長すぎて読み込めません（65,534 文字以上）: ";
constexpr std::u16string_view kValueTooLongAdvice =
    u"設定ファイルのこの値を短くしてから、もう一度実行してください。";
constexpr std::u16string_view kValueNotStorable = u"値を設定ファイルの文字コードで保存できません: ";
constexpr std::u16string_view kValueNotStorableAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを UTF-16 LE にして保存してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kAfterHalfUnit =
    u"設定ファイル（UTF-16）が文字の途中で終わっているため、書き足せません。";
constexpr std::u16string_view kAfterHalfUnitAdvice =
    u"設定ファイルをメモ帳で開いて保存し直してから、もう一度実行してください。";
constexpr std::u16string_view kSectionTooLarge =
    u"設定ファイルのセクションが大きすぎて読み込めません（4 GiB 以上）: ";
constexpr std::u16string_view kSectionTooLargeAdvice =
    u"設定ファイルのこのセクションを小さくしてから、もう一度実行してください。";
constexpr std::u16string_view kFileKeptChanging =
    u"実行中にほかのプログラムが設定ファイルを何度も書き換えました。";
constexpr std::u16string_view kFileKeptChangingAdvice =
    u"Tavimo など設定ファイルを使うプログラムを終了してから、もう一度実行してください。";
constexpr std::u16string_view kOutOfMemory = u"メモリが足りません。";
constexpr std::u16string_view kOutOfMemoryAdvice =
    u"ほかのプログラムを終了してから、もう一度実行してください。";

}  // namespace

std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe) {
  SystemErrorText system;  // the platform's words, for its codes
  std::u16string_view cause, detail, advice;
  switch (failure.kind) {
    case FailureKind::System:
      system = describe(failure.code);
      cause = system.cause;
      advice = system.advice;
      break;
    case FailureKind::FileUnreadable:
      system = describe(failure.code);
      cause = kFileUnreadable;
      detail = system.cause;
      advice = system.advice.empty() ? kFileUnreadableAdvice : system.advice;
      break;
    case FailureKind::NotRegularFile:
      cause = kNotRegularFile;
      advice = kNotRegularFileAdvice;
      break;
    case FailureKind::PathTooLong:
      cause = kPathTooLong;
      advice = kPathTooLongAdvice;
      break;
    case FailureKind::ValueTooLong:
      cause = kValueTooLong;
      detail = failure.detail;
      advice = kValueTooLongAdvice;
      break;
    case FailureKind::ValueNotStorable:
      cause = kValueNotStorable;
      detail = failure.detail;
      advice = kValueNotStorableAdvice;
      break;
    case FailureKind::AfterHalfUnit:
      cause = kAfterHalfUnit;
      advice = kAfterHalfUnitAdvice;
      break;
    case FailureKind::SectionTooLarge:
      cause = kSectionTooLarge;
      detail = failure.detail;
      advice = kSectionTooLargeAdvice;
      break;
    case FailureKind::FileKeptChanging:
      cause = kFileKeptChanging;
      advice = kFileKeptChangingAdvice;
      break;
    case FailureKind::OutOfMemory:
      cause = kOutOfMemory;
      advice = kOutOfMemoryAdvice;
      break;
  }
  if (advice.empty()) {
    advice = kAdviceForAnyCause;
  }
  std::u16string message;
  for (const std::u16string_view part :
       {operationFailed, std::u16string_view(u"\n"), cause, detail, std::u16string_view(u"\n"),
        advice, std::u16string_view(u"\n"), kSettingsFileLabel, path}) {
    message += part;
  }
  return message;
}
