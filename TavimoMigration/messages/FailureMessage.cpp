#include "messages/FailureMessage.h"

#include <algorithm>
#include <iterator>

#include "messages/AdviceText.h"

namespace {

constexpr std::u16string_view kSettingsFileLabel = u"設定ファイル: ";
// A platform call that failed and left its code at 0: the system's text for 0 says success.
constexpr std::u16string_view kNoCauseGiven = u"原因はわかりませんでした。";

// What became of the file, the cause's last sentence.
constexpr std::u16string_view kFileUnchanged = u"設定ファイルは変更していません。";
constexpr std::u16string_view kNothingChanged = u"何も変更していません。";
constexpr std::u16string_view kFileMayBeDamaged = u"設定ファイルが壊れているおそれがあります。";
constexpr std::u16string_view kRestoreBackupAdvice =
    u"取っておいたバックアップで設定ファイルを元に戻してください。";

constexpr std::u16string_view kFileUnreadable = u"設定ファイルを読み込めません: ";
constexpr std::u16string_view kReadRefusedAdvice =
    u"設定ファイルのプロパティの「セキュリティ」タブで、このユーザーに「読み取り」が許可されている"
    u"ことを確かめてから、もう一度実行してください。";
constexpr std::u16string_view kNotRegularFile =
    u"Tavimo.ini がファイルではありません（フォルダーなど）。";
constexpr std::u16string_view kPathTooLong = u"設定ファイルのパスが長すぎます（260 文字以上）。";
constexpr std::u16string_view kTemporaryPathTooLong =
    u"作業用の一時ファイルのパスが長すぎます（260 文字以上）: ";
constexpr std::u16string_view kCodePageNotJapanese =
    u"Windows の「Unicode 対応ではないプログラムの言語」が日本語ではないため、設定ファイルの"
    u"日本語を正しく読み書きできません: コード ページ ";
constexpr std::u16string_view kCodePageNotJapaneseAdvice =
    u"コントロール パネルの地域の設定を開き、「管理」タブで「Unicode 対応ではないプログラムの言語」"
    u"を日本語にして Windows を再起動してから、もう一度実行してください。";
constexpr std::u16string_view kCodePageUtf8 =
    u"Windows の「ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用」がオンになっている"
    u"ため、設定ファイルの日本語を正しく読み書きできません: コード ページ ";
constexpr std::u16string_view kCodePageUtf8Advice =
    u"コントロール パネルの地域の設定を開き、「管理」タブの「システム ロケールの変更」で"
    u"「ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用」のチェックを外して Windows "
    u"を再起動してから、もう一度実行してください。";
constexpr std::u16string_view kUtf8ByteOrderMark =
    u"設定ファイルが UTF-8（BOM 付き）で保存されているため、読み書きできません。";
constexpr std::u16string_view kUtf16BeByteOrderMark =
    u"設定ファイルが UTF-16 BE で保存されているため、読み書きできません。";
constexpr std::u16string_view kByteOrderMarkAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを「ANSI」か「UTF-16 LE」（古いメモ帳では"
    u"「Unicode」）にして保存してから、もう一度実行してください。";
constexpr std::u16string_view kLeftoverWithoutFile =
    u"設定ファイルがなく、途中で止まった実行の一時ファイルが残っています: ";
constexpr std::u16string_view kLeftoverWithoutFileAdvice =
    u"一時ファイルをメモ帳で開いて中身を確かめ、チャンネルの設定が入っていれば名前を Tavimo.ini "
    u"に変え、不要なら削除してから、もう一度実行してください。";
constexpr std::u16string_view kValueTooLong = u"値が長すぎて読み込めません（65,534 文字以上）: ";
constexpr std::u16string_view kValueTooLongAdvice =
    u"設定ファイルをメモ帳で開き、この値を短くしてから、もう一度実行してください。";
constexpr std::u16string_view kValueNotStorable = u"値を設定ファイルの文字コードで保存できません: ";
constexpr std::u16string_view kValueNotStorableAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを「UTF-16 LE」（古いメモ帳では「Unicode」）にして"
    u"保存してから、もう一度実行してください。";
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
constexpr std::u16string_view kReadOnlyFile =
    u"設定ファイルに読み取り専用属性が付いているため、書き込めません。";
constexpr std::u16string_view kReadOnlyFileAdvice =
    u"エクスプローラーで設定ファイルを右クリックして「プロパティ」を開き、「読み取り専用」の"
    u"チェックを外してから、もう一度実行してください。";
constexpr std::u16string_view kReadOnlyOtherFile =
    u"次のファイルに読み取り専用属性が付いているため、書き込めません: ";
constexpr std::u16string_view kReadOnlyOtherFileAdvice =
    u"エクスプローラーでこのファイルを右クリックして「プロパティ」を開き、「読み取り専用」の"
    u"チェックを外してから、もう一度実行してください。";
constexpr std::u16string_view kWriteForbidden =
    u"設定ファイルのアクセス許可で、このユーザーの書き込みが禁止されています。";
constexpr std::u16string_view kWriteForbiddenAdvice =
    u"設定ファイルのプロパティの「セキュリティ」タブで、このユーザーに「書き込み」を許可してから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kHeldByAnotherProgram =
    u"ほかのプログラムが設定ファイルを使い続けているため、読み書きできませんでした。";
constexpr std::u16string_view kHeldByAnotherProgramAdvice =
    u"しばらく待ってから、もう一度実行してください。続くときは、Tavimo、ウイルス対策ソフト、"
    u"OneDrive などの同期ソフトを終了してから実行してください。";
constexpr std::u16string_view kTemporaryFileChanged =
    u"作業用の一時ファイル（Tavimo.ini.TavimoMigration.tmp か .new）を、ほかのプログラムが変更"
    u"または削除しました。";
constexpr std::u16string_view kTemporaryFileChangedAdvice =
    u"ウイルス対策ソフトや OneDrive などの同期ソフトを一時的に止めてから、もう一度実行して"
    u"ください。";
constexpr std::u16string_view kBrokenLink =
    u"Tavimo.ini はシンボリック リンクですが、リンク先のファイルがありません。";
constexpr std::u16string_view kBrokenLinkAdvice =
    u"リンク先のファイルを元の場所に戻すか、リンクを作り直してから、もう一度実行してください。";
constexpr std::u16string_view kElevatedOverVirtualStore =
    u"管理者として実行されていますが、Tavimo が使う設定ファイルは VirtualStore にあるコピー"
    u"です。";
constexpr std::u16string_view kElevatedOverVirtualStoreAdvice =
    u"「管理者として実行」を使わずに、TavimoMigration.exe をダブルクリックして実行してください。";
constexpr std::u16string_view kLeftoverNotRemovable =
    u"途中で止まった実行の一時ファイルを削除できません: ";
constexpr std::u16string_view kLeftoverNotRemovableAdvice =
    u"エクスプローラーでこの一時ファイルを削除してから、もう一度実行してください。";
constexpr std::u16string_view kEncryptionNotKept =
    u"設定ファイルは暗号化されていますが、暗号化した一時ファイルを作れません: ";
constexpr std::u16string_view kEncryptionNotKeptAdvice =
    u"設定ファイルのプロパティの「詳細設定」で暗号化を解除するか、設定ファイルを NTFS の"
    u"ドライブに置いてから、もう一度実行してください。";

// What follows a cause: nothing, the failure's detail (a value's name, a number, a path), the
// code's number, or the platform's words for its code, whose class then chooses the advice.
enum class Then { Nothing, Detail, Number, SystemWords };

bool IsUtf8CodePage(const SettingsFailure& failure) {
  return failure.code == 65001;
}
bool HasDetail(const SettingsFailure& failure) {
  return !failure.detail.empty();
}

// A kind of failure in words: the cause, what follows it, what to do (by the code's class where
// empty) and what became of the file. A row with `applies` is for the failures of its kind that
// it accepts, and comes before the row for the rest.
struct KindWords {
  FailureKind kind;
  bool (*applies)(const SettingsFailure&) = nullptr;
  std::u16string_view cause{};
  Then then = Then::Nothing;
  std::u16string_view advice{};
  std::u16string_view unchanged = kFileUnchanged;
};

// The platform's words for the failure's code, with nothing of the tool's own.
constexpr KindWords kPlatformWords{.kind = FailureKind::System, .then = Then::SystemWords};

constexpr KindWords kWords[] = {
    kPlatformWords,
    {.kind = FailureKind::FileUnreadable, .cause = kFileUnreadable, .then = Then::SystemWords},
    {.kind = FailureKind::NotRegularFile,
     .cause = kNotRegularFile,
     .advice = kNotRegularFileAdvice,
     .unchanged = kNothingChanged},
    {.kind = FailureKind::PathTooLong,
     .applies = HasDetail,
     .cause = kTemporaryPathTooLong,
     .then = Then::Detail,
     .advice = kPathTooLongAdvice},
    {.kind = FailureKind::PathTooLong, .cause = kPathTooLong, .advice = kPathTooLongAdvice},
    {.kind = FailureKind::CodePageNotJapanese,
     .applies = IsUtf8CodePage,
     .cause = kCodePageUtf8,
     .then = Then::Detail,
     .advice = kCodePageUtf8Advice},
    {.kind = FailureKind::CodePageNotJapanese,
     .cause = kCodePageNotJapanese,
     .then = Then::Detail,
     .advice = kCodePageNotJapaneseAdvice},
    {.kind = FailureKind::Utf8ByteOrderMark,
     .cause = kUtf8ByteOrderMark,
     .advice = kByteOrderMarkAdvice},
    {.kind = FailureKind::Utf16BeByteOrderMark,
     .cause = kUtf16BeByteOrderMark,
     .advice = kByteOrderMarkAdvice},
    {.kind = FailureKind::LeftoverWithoutFile,
     .cause = kLeftoverWithoutFile,
     .then = Then::Detail,
     .advice = kLeftoverWithoutFileAdvice,
     .unchanged = kNothingChanged},
    {.kind = FailureKind::ValueTooLong,
     .cause = kValueTooLong,
     .then = Then::Detail,
     .advice = kValueTooLongAdvice},
    {.kind = FailureKind::ValueNotStorable,
     .cause = kValueNotStorable,
     .then = Then::Detail,
     .advice = kValueNotStorableAdvice},
    {.kind = FailureKind::AfterHalfUnit, .cause = kAfterHalfUnit, .advice = kAfterHalfUnitAdvice},
    {.kind = FailureKind::SectionTooLarge,
     .cause = kSectionTooLarge,
     .then = Then::Detail,
     .advice = kSectionTooLargeAdvice},
    {.kind = FailureKind::FileKeptChanging,
     .cause = kFileKeptChanging,
     .advice = kCloseOtherProgramsAdvice},
    {.kind = FailureKind::OutOfMemory, .cause = kOutOfMemory, .advice = kOutOfMemoryAdvice},
    {.kind = FailureKind::ReadOnlyFile,
     .applies = HasDetail,
     .cause = kReadOnlyOtherFile,
     .then = Then::Detail,
     .advice = kReadOnlyOtherFileAdvice},
    {.kind = FailureKind::ReadOnlyFile, .cause = kReadOnlyFile, .advice = kReadOnlyFileAdvice},
    {.kind = FailureKind::WriteForbidden,
     .cause = kWriteForbidden,
     .advice = kWriteForbiddenAdvice},
    {.kind = FailureKind::HeldByAnotherProgram,
     .cause = kHeldByAnotherProgram,
     .then = Then::Number,
     .advice = kHeldByAnotherProgramAdvice},
    {.kind = FailureKind::TemporaryFileChanged,
     .cause = kTemporaryFileChanged,
     .advice = kTemporaryFileChangedAdvice},
    {.kind = FailureKind::BrokenLink,
     .cause = kBrokenLink,
     .advice = kBrokenLinkAdvice,
     .unchanged = kNothingChanged},
    {.kind = FailureKind::ElevatedOverVirtualStore,
     .cause = kElevatedOverVirtualStore,
     .advice = kElevatedOverVirtualStoreAdvice},
    {.kind = FailureKind::LeftoverNotRemovable,
     .cause = kLeftoverNotRemovable,
     .then = Then::Detail,
     .advice = kLeftoverNotRemovableAdvice},
    {.kind = FailureKind::EncryptionNotKept,
     .cause = kEncryptionNotKept,
     .then = Then::Detail,
     .advice = kEncryptionNotKeptAdvice},
};

// A kind's rows end with the one for the rest of its failures, and every row has a cause and
// advice or takes them from the platform's words: a kind added to the list without its words, or
// with a row no failure reaches, does not build.
constexpr bool HasAllItsWords(FailureKind kind) {
  int rowsForTheRest = 0;
  bool lastIsForTheRest = false;
  for (const KindWords& words : kWords) {
    if (words.kind != kind) {
      continue;
    }
    if (words.then != Then::SystemWords && (words.cause.empty() || words.advice.empty())) {
      return false;
    }
    lastIsForTheRest = words.applies == nullptr;
    rowsForTheRest += lastIsForTheRest ? 1 : 0;
  }
  return rowsForTheRest == 1 && lastIsForTheRest;
}
#define TAVIMO_FAILURE_KIND(Name)                  \
  static_assert(HasAllItsWords(FailureKind::Name), \
                "kWords: FailureKind::" #Name " lacks words or has a row no failure reaches");
TAVIMO_FAILURE_KINDS(TAVIMO_FAILURE_KIND)
#undef TAVIMO_FAILURE_KIND

// The words of this failure: the first row of its kind that accepts it, which the checks above
// make certain of. A kind outside the list (a value cast from a number) has the platform's words
// for its code.
const KindWords& WordsFor(const SettingsFailure& failure) {
  const auto* found = std::find_if(std::begin(kWords), std::end(kWords), [&](const KindWords& w) {
    return w.kind == failure.kind && (w.applies == nullptr || w.applies(failure));
  });
  return found != std::end(kWords) ? *found : kPlatformWords;
}

// What to do about a code of this class. A refused read is never the read-only attribute, which
// blocks writing only.
std::u16string_view AdviceFor(FailureKind kind, ErrorClass errorClass) {
  switch (errorClass) {
    case ErrorClass::AccessDenied:
      return kind == FailureKind::FileUnreadable ? kReadRefusedAdvice : kAccessDeniedAdvice;
    case ErrorClass::InUse:
      return kCloseOtherProgramsAdvice;
    case ErrorClass::DiskFull:
      return kDiskFullAdvice;
    case ErrorClass::WriteProtected:
      return kWriteProtectedAdvice;
    case ErrorClass::NotFound:
      return kNotFoundAdvice;
    case ErrorClass::Device:
      return kDeviceAdvice;
    case ErrorClass::Network:
      return kNetworkAdvice;
    case ErrorClass::OutOfMemory:
      return kOutOfMemoryAdvice;
    case ErrorClass::NotAFile:
      return kNotRegularFileAdvice;
    case ErrorClass::LinkLoop:
      return kLinkAdvice;
    case ErrorClass::NameTooLong:
      return kPathTooLongAdvice;
    case ErrorClass::Other:
      break;
  }
  return kGeneralAdvice;
}

}  // namespace

std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe) {
  const KindWords& words = WordsFor(failure);
  std::u16string cause(words.cause);
  std::u16string advice(words.advice);
  if (words.then == Then::Detail) {
    cause += failure.detail;
  } else if (words.then == Then::Number) {
    cause = WithErrorNumber(cause, failure.code);
  } else if (words.then == Then::SystemWords && failure.code == 0) {
    cause += kNoCauseGiven;
    advice = kGeneralAdvice;
  } else if (words.then == Then::SystemWords) {
    const SystemErrorText system = describe(failure.code);
    cause += system.cause;
    advice = AdviceFor(failure.kind, system.errorClass);
  }
  // A detail (a name, a number, a path) ends the cause without a full stop.
  if (!cause.ends_with(u'。')) {
    cause += u'。';
  }
  if (failure.fileMayBeDamaged) {
    cause += kFileMayBeDamaged;
    advice.insert(0, kRestoreBackupAdvice);
  } else {
    cause += words.unchanged;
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
