#include "messages/FailureMessage.h"

#include <algorithm>
#include <iterator>

#include "messages/AdviceText.h"
#include "messages/FailureWords.h"

namespace {

// What follows a cause before its full stop: nothing, the code's number, or the code page (the
// failure's detail); or, for the platform's codes, the words of the code's class.
enum class Then { Nothing, Number, CodePage, SystemWords };

bool IsUtf8CodePage(const SettingsFailure& failure) {
  return failure.code == 65001;
}
bool HasDetail(const SettingsFailure& failure) {
  return !failure.detail.empty();
}

// A kind of failure in words: the cause, what follows it, the label of the line under it that
// names the failure's detail (a path, a value) where it has one, what to do (by the code's class
// where empty) and what became of the file. A row with `applies` is for the failures of its kind
// that it accepts, and comes before the row for the rest.
struct KindWords {
  FailureKind kind;
  bool (*applies)(const SettingsFailure&) = nullptr;
  std::u16string_view cause{};
  Then then = Then::Nothing;
  std::u16string_view detailLabel{};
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
    // The copy's path in the temporary folder: that folder is the one to shorten.
    {.kind = FailureKind::PathTooLong,
     .applies = HasDetail,
     .cause = kTemporaryPathTooLong,
     .detailLabel = kTemporaryFileLabel,
     .advice = kTemporaryPathTooLongAdvice},
    {.kind = FailureKind::PathTooLong, .cause = kPathTooLong, .advice = kPathTooLongAdvice},
    {.kind = FailureKind::CodePageNotJapanese,
     .applies = IsUtf8CodePage,
     .cause = kCodePageUtf8,
     .then = Then::CodePage,
     .advice = kCodePageUtf8Advice},
    {.kind = FailureKind::CodePageNotJapanese,
     .cause = kCodePageNotJapanese,
     .then = Then::CodePage,
     .advice = kCodePageNotJapaneseAdvice},
    {.kind = FailureKind::Utf8ByteOrderMark,
     .cause = kUtf8ByteOrderMark,
     .advice = kByteOrderMarkAdvice},
    {.kind = FailureKind::Utf16BeByteOrderMark,
     .cause = kUtf16BeByteOrderMark,
     .advice = kByteOrderMarkAdvice},
    {.kind = FailureKind::LeftoverWithoutFile,
     .cause = kLeftoverWithoutFile,
     .detailLabel = kTemporaryFileLabel,
     .advice = kLeftoverWithoutFileAdvice,
     .unchanged = kNothingChanged},
    {.kind = FailureKind::ValueTooLong,
     .cause = kValueTooLong,
     .detailLabel = kValueLabel,
     .advice = kValueTooLongAdvice},
    {.kind = FailureKind::ValueNotStorable,
     .cause = kValueNotStorable,
     .detailLabel = kValueLabel,
     .advice = kValueNotStorableAdvice},
    {.kind = FailureKind::AfterHalfUnit,
     .cause = kAfterHalfUnit,
     .detailLabel = kValueLabel,
     .advice = kAfterHalfUnitAdvice},
    {.kind = FailureKind::SectionTooLarge,
     .cause = kSectionTooLarge,
     .detailLabel = kSectionLabel,
     .advice = kSectionTooLargeAdvice},
    {.kind = FailureKind::FileKeptChanging,
     .cause = kFileKeptChanging,
     .advice = kCloseOtherProgramsAdvice},
    {.kind = FailureKind::OutOfMemory, .cause = kOutOfMemory, .advice = kOutOfMemoryAdvice},
    {.kind = FailureKind::ReadOnlyFile,
     .applies = HasDetail,
     .cause = kReadOnlyOtherFile,
     .detailLabel = kReadOnlyFileLabel,
     .advice = kReadOnlyOtherFileAdvice},
    {.kind = FailureKind::ReadOnlyFile, .cause = kReadOnlyFile, .advice = kReadOnlyFileAdvice},
    {.kind = FailureKind::WriteForbidden,
     .cause = kWriteForbidden,
     .then = Then::Number,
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
     .then = Then::Number,
     .detailLabel = kTemporaryFileLabel,
     .advice = kLeftoverNotRemovableAdvice},
    {.kind = FailureKind::EncryptionNotKept,
     .cause = kEncryptionNotKept,
     .detailLabel = kTemporaryFileLabel,
     .advice = kEncryptionNotKeptAdvice},
    {.kind = FailureKind::ElevatedCopyUnknown,
     .cause = kElevatedCopyUnknown,
     .advice = kElevatedOverVirtualStoreAdvice},
    {.kind = FailureKind::UtilityElevated,
     .cause = kUtilityElevated,
     .advice = kUtilityElevatedAdvice},
    // Run normally, the tool follows the link with the user's own rights.
    {.kind = FailureKind::LinkInOpenFolder,
     .cause = kLinkInOpenFolder,
     .advice = kElevatedOverVirtualStoreAdvice},
    {.kind = FailureKind::InterruptedSave,
     .cause = kInterruptedSave,
     .detailLabel = kTemporaryFileLabel,
     .advice = kInterruptedSaveAdvice},
    {.kind = FailureKind::TurnHeld,
     .cause = kTurnHeld,
     .then = Then::Number,
     .advice = kTurnHeldAdvice},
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

}  // namespace

std::u16string FailureMessage(std::u16string_view operationFailed, const SettingsFailure& failure,
                              std::u16string_view path, SystemErrorDescriber describe) {
  const KindWords& words = WordsFor(failure);
  std::u16string cause(words.cause);
  std::u16string_view advice = words.advice;
  if (words.then == Then::Number) {
    cause = WithErrorNumber(cause, failure.code);
  } else if (words.then == Then::CodePage) {
    cause = WithNote(cause, u"コード ページ " + failure.detail);
  } else if (words.then == Then::SystemWords && failure.code == 0) {
    cause += kNoCauseGiven;
    advice = kGeneralAdvice;
  } else if (words.then == Then::SystemWords) {
    const SystemErrorText system = describe(failure.code);
    const ClassWords& classWords = WordsOfClass(system.errorClass);
    cause += system.cause;
    advice = failure.kind == FailureKind::FileUnreadable && !classWords.readAdvice.empty()
                 ? classWords.readAdvice
                 : classWords.advice;
  }
  // Restoring the backup comes first, on a line of its own.
  std::u16string steps;
  if (failure.fileMayBeDamaged) {
    cause += kFileMayBeDamaged;
    steps = kRestoreBackupAdvice;
    steps += u'\n';
  } else {
    cause += words.unchanged;
  }
  steps += advice;
  std::u16string message(operationFailed);
  message += u"\n\n";
  message += kCauseLabel;
  message += cause;
  if (!words.detailLabel.empty() && !failure.detail.empty()) {
    message += u'\n';
    message += words.detailLabel;
    message += failure.detail;
  }
  for (const std::u16string_view part :
       {std::u16string_view(u"\n\n"), kAdviceLabel, std::u16string_view(steps),
        std::u16string_view(u"\n\n"), kSettingsFileLabel, path}) {
    message += part;
  }
  return message;
}
