#include "messages/FailureMessage.h"

#include <algorithm>
#include <iterator>

#include "messages/AdviceText.h"

namespace {

constexpr std::u16string_view kSettingsFileLabel = u"設定ファイル: ";
// A platform call that failed and left its code at 0: the system's text for 0 says success.
constexpr std::u16string_view kNoCauseGiven = u"原因は知らされませんでした。";

constexpr std::u16string_view kFileUnreadable = u"設定ファイルを読み込めません: ";
constexpr std::u16string_view kFileUnreadableAdvice =
    u"設定ファイルのアクセス許可を確かめてから、もう一度実行してください。";
constexpr std::u16string_view kNotRegularFile =
    u"Tavimo.ini がファイルではありません（フォルダーなど）。";
constexpr std::u16string_view kPathTooLong = u"設定ファイルのパスが長すぎます（260 文字以上）。";
constexpr std::u16string_view kCodePageNotJapanese =
    u"Windows の文字コードが日本語（932）ではないため、設定ファイルを正しく読み書きできません: "
    u"コード ページ ";
constexpr std::u16string_view kCodePageNotJapaneseAdvice =
    u"「Unicode 対応ではないプログラムの言語」を日本語にしてから（または Tavimo "
    u"を起動するのと同じ方法で）、もう一度実行してください。";
constexpr std::u16string_view kUtf8ByteOrderMark =
    u"設定ファイルが UTF-8（BOM 付き）で保存されているため、読み書きできません。"
    u"ファイルは変更していません。";
constexpr std::u16string_view kUtf16BeByteOrderMark =
    u"設定ファイルが UTF-16 BE で保存されているため、読み書きできません。"
    u"ファイルは変更していません。";
constexpr std::u16string_view kByteOrderMarkAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを「ANSI」か「UTF-16 LE」にして保存してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kLeftoverWithoutFile =
    u"設定ファイルがなく、途中で止まった実行の一時ファイル Tavimo.ini.TavimoMigration.tmp が"
    u"残っています。";
constexpr std::u16string_view kLeftoverWithoutFileAdvice =
    u"一時ファイルの中身を確かめて、削除するか名前を Tavimo.ini に変えてから、"
    u"もう一度実行してください。";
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

constexpr std::u16string_view kReadOnlyFile = u"設定ファイルに読み取り専用属性が付いています。";
constexpr std::u16string_view kReadOnlyFileAdvice =
    u"エクスプローラーで設定ファイルのプロパティを開き、「読み取り専用」のチェックを外してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kWriteForbidden =
    u"設定ファイルのアクセス許可で、このユーザーの書き込みが禁止されています。";
constexpr std::u16string_view kWriteForbiddenAdvice =
    u"設定ファイルのプロパティの「セキュリティ」で、このユーザーに書き込みが許可されていることを"
    u"確かめてから、もう一度実行してください。";
constexpr std::u16string_view kHeldByAnotherProgram =
    u"ほかのプログラムが設定ファイルを使い続けています: ";
constexpr std::u16string_view kHeldByAnotherProgramAdvice =
    u"しばらく待ってから、または Tavimo、ウイルス対策ソフト、同期ソフトを終了してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kTemporaryFileChanged =
    u"作業用の一時ファイル Tavimo.ini.TavimoMigration.tmp を、ほかのプログラムが変更または削除"
    u"しました。";
constexpr std::u16string_view kTemporaryFileChangedAdvice =
    u"ウイルス対策ソフトや同期ソフトなど、ファイルを操作するプログラムを終了してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kBrokenLink =
    u"Tavimo.ini はシンボリック リンクですが、リンク先のファイルがありません。";
constexpr std::u16string_view kBrokenLinkAdvice =
    u"リンク先のファイルがあることを確かめてから、もう一度実行してください。";
constexpr std::u16string_view kElevatedOverVirtualStore =
    u"管理者として実行されていますが、Tavimo は VirtualStore にある設定ファイルのコピーを"
    u"読んでいます。";
constexpr std::u16string_view kElevatedOverVirtualStoreAdvice =
    u"「管理者として実行」を使わずに、もう一度実行してください。";
constexpr std::u16string_view kLeftoverNotRemovable =
    u"途中で止まった実行の一時ファイルを削除できません: ";
constexpr std::u16string_view kEncryptionNotKept =
    u"設定ファイルは暗号化されていますが、暗号化した一時ファイルを作れません: ";
constexpr std::u16string_view kEncryptionNotKeptAdvice =
    u"設定ファイルの暗号化を解除するか、暗号化できるドライブに置いてから、もう一度実行してください"
    u"。";
constexpr std::u16string_view kLeftoverNotRemovableAdvice =
    u"この一時ファイルを削除してから、もう一度実行してください。";

// What follows a cause: nothing, the failure's detail (a value's name, a number), or the
// platform's words for its code, whose advice then comes first.
enum class Then { Nothing, Detail, SystemWords };

// Each kind of failure in words: the cause, what follows it and what to do (without advice of
// its own, the general advice).
struct KindWords {
  FailureKind kind;
  std::u16string_view cause;
  Then then;
  std::u16string_view advice;
};

constexpr KindWords kWords[] = {
    {FailureKind::System, {}, Then::SystemWords, {}},
    {FailureKind::FileUnreadable, kFileUnreadable, Then::SystemWords, kFileUnreadableAdvice},
    {FailureKind::NotRegularFile, kNotRegularFile, Then::Nothing, kNotRegularFileAdvice},
    {FailureKind::PathTooLong, kPathTooLong, Then::Nothing, kPathTooLongAdvice},
    {FailureKind::CodePageNotJapanese, kCodePageNotJapanese, Then::Detail,
     kCodePageNotJapaneseAdvice},
    {FailureKind::Utf8ByteOrderMark, kUtf8ByteOrderMark, Then::Nothing, kByteOrderMarkAdvice},
    {FailureKind::Utf16BeByteOrderMark, kUtf16BeByteOrderMark, Then::Nothing, kByteOrderMarkAdvice},
    {FailureKind::LeftoverWithoutFile, kLeftoverWithoutFile, Then::Nothing,
     kLeftoverWithoutFileAdvice},
    {FailureKind::ValueTooLong, kValueTooLong, Then::Detail, kValueTooLongAdvice},
    {FailureKind::ValueNotStorable, kValueNotStorable, Then::Detail, kValueNotStorableAdvice},
    {FailureKind::AfterHalfUnit, kAfterHalfUnit, Then::Nothing, kAfterHalfUnitAdvice},
    {FailureKind::SectionTooLarge, kSectionTooLarge, Then::Detail, kSectionTooLargeAdvice},
    {FailureKind::FileKeptChanging, kFileKeptChanging, Then::Nothing, kFileKeptChangingAdvice},
    {FailureKind::OutOfMemory, kOutOfMemory, Then::Nothing, kOutOfMemoryAdvice},
    {FailureKind::ReadOnlyFile, kReadOnlyFile, Then::Nothing, kReadOnlyFileAdvice},
    {FailureKind::WriteForbidden, kWriteForbidden, Then::Nothing, kWriteForbiddenAdvice},
    {FailureKind::HeldByAnotherProgram, kHeldByAnotherProgram, Then::SystemWords,
     kHeldByAnotherProgramAdvice},
    {FailureKind::TemporaryFileChanged, kTemporaryFileChanged, Then::Nothing,
     kTemporaryFileChangedAdvice},
    {FailureKind::BrokenLink, kBrokenLink, Then::Nothing, kBrokenLinkAdvice},
    {FailureKind::ElevatedOverVirtualStore, kElevatedOverVirtualStore, Then::Nothing,
     kElevatedOverVirtualStoreAdvice},
    {FailureKind::LeftoverNotRemovable, kLeftoverNotRemovable, Then::Detail,
     kLeftoverNotRemovableAdvice},
    {FailureKind::EncryptionNotKept, kEncryptionNotKept, Then::Detail, kEncryptionNotKeptAdvice},
};

}  // namespace

std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe) {
  const KindWords& words =
      *std::find_if(std::begin(kWords), std::end(kWords),
                    [&](const KindWords& w) { return w.kind == failure.kind; });
  std::u16string cause(words.cause);
  std::u16string advice(words.advice);
  if (words.then == Then::Detail) {
    cause += failure.detail;
  } else if (words.then == Then::SystemWords && failure.code == 0) {
    cause += kNoCauseGiven;
  } else if (words.then == Then::SystemWords) {
    SystemErrorText system = describe(failure.code);
    cause += system.cause;
    if (!system.advice.empty()) {
      advice = std::move(system.advice);
    }
  }
  if (advice.empty()) {
    advice = kAdviceForAnyCause;
  }
  std::u16string message;
  for (const std::u16string_view part :
       {operationFailed, std::u16string_view(u"\n"), std::u16string_view(cause),
        std::u16string_view(u"\n"), std::u16string_view(advice), std::u16string_view(u"\n"),
        kSettingsFileLabel, path}) {
    message += part;
  }
  return message;
}
