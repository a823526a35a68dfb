// The words of a failure's message, read from their home in messages/: for each kind of failure
// and each class of the platform's codes, the cause (ending with what became of the file) and the
// line under it that names a detail, what to do, and the file's part; each part short enough for a
// message box to show in two or three lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "MessageLines.h"
#include "messages/AdviceText.h"
#include "messages/FailureMessage.h"
#include "messages/FailureWords.h"
#include "messages/PromptTexts.h"

namespace {

using testing::ElementsAre;

constexpr std::u16string_view kOperation = kMigrationFailed;
constexpr std::u16string_view kPath = u"C:\\Tavimo\\Tavimo.ini";

// Windows' codes of each class.
constexpr struct {
  std::uint32_t code;
  ErrorClass errorClass;
} kClassCodes[] = {
    {5, ErrorClass::AccessDenied},   {32, ErrorClass::InUse},
    {112, ErrorClass::DiskFull},     {19, ErrorClass::WriteProtected},
    {3, ErrorClass::NotFound},       {21, ErrorClass::Device},
    {53, ErrorClass::Network},       {8, ErrorClass::OutOfMemory},
    {267, ErrorClass::NotAFile},     {1921, ErrorClass::LinkLoop},
    {1463, ErrorClass::LinkRefused}, {206, ErrorClass::NameTooLong},
    {87, ErrorClass::Other},
};

// The platform's words, as a fake: Windows' codes of each class, in our own words.
SystemErrorText FakeDescribe(std::uint32_t code) {
  ErrorClass errorClass = ErrorClass::Other;
  for (const auto& c : kClassCodes) {
    if (c.code == code) {
      errorClass = c.errorClass;
    }
  }
  return {OwnCause(errorClass, code), errorClass};
}

std::u16string Cat(std::initializer_list<std::u16string_view> pieces) {
  std::u16string text;
  for (const std::u16string_view piece : pieces) {
    text += piece;
  }
  return text;
}

// The cause in the platform's words for a code, the file unchanged.
std::u16string Platform(std::uint32_t code) {
  return FakeDescribe(code).cause + std::u16string(kFileUnchanged);
}

struct WordsCase {
  const char* name;
  SettingsFailure failure;
  std::u16string cause;  // after its mark, up to what became of the file
  std::u16string_view advice;
  // The mark of the line under the cause that shows the failure's detail; none when empty.
  std::u16string_view detailLabel{};
  // The step on the line before the advice, where the file may be damaged.
  std::u16string_view restore{};
};

void PrintTo(const WordsCase& value, std::ostream* out) {
  *out << value.name;
}

class FailureWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(FailureWordsTest, CauseAdviceAndFile) {
  const WordsCase& c = GetParam();
  std::u16string cause = Cat({kCauseLabel, c.cause});
  if (!c.detailLabel.empty()) {
    cause += Cat({u"\n", c.detailLabel, c.failure.detail});
  }
  EXPECT_THAT(Parts(FailureMessage(kOperation, c.failure, kPath, FakeDescribe)),
              ElementsAre(kOperation, cause,
                          Cat({kAdviceLabel, c.restore, c.restore.empty() ? u"" : u"\n", c.advice}),
                          u"設定ファイル: C:\\Tavimo\\Tavimo.ini"));
}

const std::u16string kTmp = u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp";

const WordsCase kCases[] = {
    // The platform's codes, each class with its own advice.
    {.name = "AccessDeniedWithoutKnownCause",  // never assumes the read-only attribute alone
     .failure = {FailureKind::System, 5},
     .cause = Platform(5),
     .advice = kAccessDeniedAdvice},
    {.name = "InUse",
     .failure = {FailureKind::System, 32},
     .cause = Platform(32),
     .advice = kCloseOtherProgramsAdvice},
    {.name = "DiskFull",
     .failure = {FailureKind::System, 112},
     .cause = Platform(112),
     .advice = kDiskFullAdvice},
    {.name = "WriteProtected",
     .failure = {FailureKind::System, 19},
     .cause = Platform(19),
     .advice = kWriteProtectedAdvice},
    {.name = "NotFound",
     .failure = {FailureKind::System, 3},
     .cause = Platform(3),
     .advice = kNotFoundAdvice},
    {.name = "Device",
     .failure = {FailureKind::System, 21},
     .cause = Platform(21),
     .advice = kDeviceAdvice},
    {.name = "Network",
     .failure = {FailureKind::System, 53},
     .cause = Platform(53),
     .advice = kNetworkAdvice},
    {.name = "SystemOutOfMemory",
     .failure = {FailureKind::System, 8},
     .cause = Platform(8),
     .advice = kOutOfMemoryAdvice},
    {.name = "NotAFile",
     .failure = {FailureKind::System, 267},
     .cause = Platform(267),
     .advice = kNotRegularFileAdvice},
    {.name = "LinkLoop",
     .failure = {FailureKind::System, 1921},
     .cause = Platform(1921),
     .advice = kLinkAdvice},
    {.name = "LinkRefused",
     .failure = {FailureKind::System, 1463},
     .cause = Platform(1463),
     .advice = kLinkRefusedAdvice},
    {.name = "NameTooLong",
     .failure = {FailureKind::System, 206},
     .cause = Platform(206),
     .advice = kPathTooLongAdvice},
    {.name = "OtherCode",
     .failure = {FailureKind::System, 87},
     .cause = Platform(87),
     .advice = kGeneralAdvice},
    {.name = "NoCodeGiven",
     .failure = {FailureKind::System, 0},
     .cause = Cat({kNoCauseGiven, kFileUnchanged}),
     .advice = kGeneralAdvice},

    // Code 5 by what the tool knows of it: a refused read, the read-only attribute, the access
    // rules, a refusal that outlasted the wait.
    {.name = "ReadRefused",
     .failure = {FailureKind::FileUnreadable, 5},
     .cause = Cat({kFileUnreadable, Platform(5)}),
     .advice = kReadRefusedAdvice},
    {.name = "ReadOnlyFile",
     .failure = {FailureKind::ReadOnlyFile, 5},
     .cause = Cat({kReadOnlyFile, kFileUnchanged}),
     .advice = kReadOnlyFileAdvice},
    {.name = "ReadOnlyLeftover",
     .failure = {FailureKind::ReadOnlyFile, 5, kTmp},
     .cause = Cat({kReadOnlyOtherFile, kFileUnchanged}),
     .advice = kReadOnlyOtherFileAdvice,
     .detailLabel = kReadOnlyFileLabel},
    {.name = "WriteForbidden",
     .failure = {FailureKind::WriteForbidden, 5},
     .cause = WithErrorNumber(kWriteForbidden, 5) + std::u16string(kFileUnchanged),
     .advice = kWriteForbiddenAdvice},
    {.name = "HeldPastTheWait",
     .failure = {FailureKind::HeldByAnotherProgram, 5},
     .cause = WithErrorNumber(kHeldByAnotherProgram, 5) + std::u16string(kFileUnchanged),
     .advice = kHeldByAnotherProgramAdvice},

    // A read that failed for another reason than the access rules is not told to check them.
    {.name = "ReadInUse",
     .failure = {FailureKind::FileUnreadable, 32},
     .cause = Cat({kFileUnreadable, Platform(32)}),
     .advice = kCloseOtherProgramsAdvice},
    {.name = "ReadDevice",
     .failure = {FailureKind::FileUnreadable, 21},
     .cause = Cat({kFileUnreadable, Platform(21)}),
     .advice = kDeviceAdvice},
    {.name = "ReadNetwork",
     .failure = {FailureKind::FileUnreadable, 53},
     .cause = Cat({kFileUnreadable, Platform(53)}),
     .advice = kNetworkAdvice},
    {.name = "ReadOutOfMemory",
     .failure = {FailureKind::FileUnreadable, 8},
     .cause = Cat({kFileUnreadable, Platform(8)}),
     .advice = kOutOfMemoryAdvice},

    // The code page: the beta option for UTF-8 has its own step; any other, the locale.
    {.name = "CodePageUtf8",
     .failure = {FailureKind::CodePageNotJapanese, 65001, u"65001"},
     .cause = WithNote(kCodePageUtf8, u"コード ページ 65001") + std::u16string(kFileUnchanged),
     .advice = kCodePageUtf8Advice},
    {.name = "CodePageWestern",
     .failure = {FailureKind::CodePageNotJapanese, 1252, u"1252"},
     .cause =
         WithNote(kCodePageNotJapanese, u"コード ページ 1252") + std::u16string(kFileUnchanged),
     .advice = kCodePageNotJapaneseAdvice},

    // The tool's own findings.
    {.name = "NotRegularFile",
     .failure = {FailureKind::NotRegularFile},
     .cause = Cat({kNotRegularFile, kNothingChanged}),
     .advice = kNotRegularFileAdvice},
    {.name = "PathTooLong",
     .failure = {FailureKind::PathTooLong},
     .cause = Cat({kPathTooLong, kFileUnchanged}),
     .advice = kPathTooLongAdvice},
    {.name = "TemporaryPathTooLong",  // the copy's in %TEMP%, not the file's: its own step
     .failure = {FailureKind::PathTooLong, 0, u"C:\\Temp\\a\\Tavimo.ini.TavimoMigration.tmp"},
     .cause = Cat({kTemporaryPathTooLong, kFileUnchanged}),
     .advice = kTemporaryPathTooLongAdvice,
     .detailLabel = kTemporaryFileLabel},
    {.name = "Utf8ByteOrderMark",
     .failure = {FailureKind::Utf8ByteOrderMark},
     .cause = Cat({kUtf8ByteOrderMark, kFileUnchanged}),
     .advice = kByteOrderMarkAdvice},
    {.name = "Utf16BeByteOrderMark",
     .failure = {FailureKind::Utf16BeByteOrderMark},
     .cause = Cat({kUtf16BeByteOrderMark, kFileUnchanged}),
     .advice = kByteOrderMarkAdvice},
    {.name = "LeftoverWithoutFile",
     .failure = {FailureKind::LeftoverWithoutFile, 0,
                 u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.new"},
     .cause = Cat({kLeftoverWithoutFile, kNothingChanged}),
     .advice = kLeftoverWithoutFileAdvice,
     .detailLabel = kTemporaryFileLabel},
    {.name = "ValueTooLong",
     .failure = {FailureKind::ValueTooLong, 0, u"[Channel] Entry07"},
     .cause = Cat({kValueTooLong, kFileUnchanged}),
     .advice = kValueTooLongAdvice,
     .detailLabel = kValueLabel},
    {.name = "ValueNotStorable",
     .failure = {FailureKind::ValueNotStorable, 0, u"[Channel_B] Entry03"},
     .cause = Cat({kValueNotStorable, kFileUnchanged}),
     .advice = kValueNotStorableAdvice,
     .detailLabel = kValueLabel},
    {.name = "AfterHalfUnit",
     .failure = {FailureKind::AfterHalfUnit, 0, u"[Channel] Entry07"},
     .cause = Cat({kAfterHalfUnit, kFileUnchanged}),
     .advice = kAfterHalfUnitAdvice,
     .detailLabel = kValueLabel},
    {.name = "SectionTooLarge",
     .failure = {FailureKind::SectionTooLarge, 0, u"[Channel]"},
     .cause = Cat({kSectionTooLarge, kFileUnchanged}),
     .advice = kSectionTooLargeAdvice,
     .detailLabel = kSectionLabel},
    {.name = "FileKeptChanging",
     .failure = {FailureKind::FileKeptChanging},
     .cause = Cat({kFileKeptChanging, kFileUnchanged}),
     .advice = kCloseOtherProgramsAdvice},
    {.name = "OutOfMemory",
     .failure = {FailureKind::OutOfMemory},
     .cause = Cat({kOutOfMemory, kFileUnchanged}),
     .advice = kOutOfMemoryAdvice},
    {.name = "TemporaryFileChanged",
     .failure = {FailureKind::TemporaryFileChanged},
     .cause = Cat({kTemporaryFileChanged, kFileUnchanged}),
     .advice = kTemporaryFileChangedAdvice},
    {.name = "BrokenLink",
     .failure = {FailureKind::BrokenLink},
     .cause = Cat({kBrokenLink, kNothingChanged}),
     .advice = kBrokenLinkAdvice},
    {.name = "ElevatedOverVirtualStore",
     .failure = {FailureKind::ElevatedOverVirtualStore},
     .cause = Cat({kElevatedOverVirtualStore, kFileUnchanged}),
     .advice = kElevatedOverVirtualStoreAdvice},
    {.name = "LeftoverNotRemovable",  // with its number: held or refused, the step differs
     .failure = {FailureKind::LeftoverNotRemovable, 5, kTmp},
     .cause = WithErrorNumber(kLeftoverNotRemovable, 5) + std::u16string(kFileUnchanged),
     .advice = kLeftoverNotRemovableAdvice,
     .detailLabel = kTemporaryFileLabel},
    {.name = "EncryptionNotKept",
     .failure = {FailureKind::EncryptionNotKept, 0, kTmp},
     .cause = Cat({kEncryptionNotKept, kFileUnchanged}),
     .advice = kEncryptionNotKeptAdvice,
     .detailLabel = kTemporaryFileLabel},
    // The box's last part names the file: which one the utility reads is not known.
    {.name = "ElevatedCopyUnknown",
     .failure = {FailureKind::ElevatedCopyUnknown},
     .cause = Cat({kElevatedCopyUnknown, kFileUnchanged}),
     .advice = kElevatedOverVirtualStoreAdvice},
    {.name = "UtilityElevated",
     .failure = {FailureKind::UtilityElevated},
     .cause = Cat({kUtilityElevated, kFileUnchanged}),
     .advice = kUtilityElevatedAdvice},
    // Run normally, the tool follows the link with the user's rights.
    {.name = "LinkInOpenFolder",
     .failure = {FailureKind::LinkInOpenFolder},
     .cause = Cat({kLinkInOpenFolder, kFileUnchanged}),
     .advice = kElevatedOverVirtualStoreAdvice},
    // Always with the file that may be damaged: the backup first, then the version kept.
    {.name = "InterruptedSave",
     .failure = {FailureKind::InterruptedSave, 0,
                 u"C:\\Users\\山田\\AppData\\Local\\Temp\\Tavimo.ini.0123ABCD.ini", true},
     .cause = Cat({kInterruptedSave, kFileMayBeDamaged}),
     .advice = kInterruptedSaveAdvice,
     .detailLabel = kTemporaryFileLabel,
     .restore = kRestoreBackupAdvice},
    {.name = "TurnHeld",  // the lock of the tool's turn, kept past the wait
     .failure = {FailureKind::TurnHeld, 32},
     .cause = WithErrorNumber(kTurnHeld, 32) + std::u16string(kFileUnchanged),
     .advice = kTurnHeldAdvice},

    // A number outside the list of kinds has no words of the tool's own: the platform's for its
    // code.
    {.name = "KindOutsideTheList",
     .failure = {static_cast<FailureKind>(kFailureKinds), 5},
     .cause = Platform(5),
     .advice = kAccessDeniedAdvice},

    // Only where bytes were written over the file itself and the write failed midway.
    {.name = "FileMayBeDamaged",
     .failure = {.kind = FailureKind::System, .code = 112, .fileMayBeDamaged = true},
     .cause = FakeDescribe(112).cause + std::u16string(kFileMayBeDamaged),
     .advice = kDiskFullAdvice,
     .restore = kRestoreBackupAdvice},
};

INSTANTIATE_TEST_SUITE_P(FailureMessage, FailureWordsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WordsCase>& info) {
                           return std::string(info.param.name);
                         });

// Every kind of the list, the last as well, has its words checked by a case above.
TEST(FailureMessageTest, EveryKindHasItsWordsCase) {
  for (int kind = 0; kind < kFailureKinds; ++kind) {
    EXPECT_TRUE(std::ranges::any_of(
        kCases,
        [kind](const WordsCase& c) { return c.failure.kind == static_cast<FailureKind>(kind); }))
        << "no case checks the words of " << FailureKindName(static_cast<FailureKind>(kind));
  }
}

// Columns as a message box or a terminal gives them: two for a kana, a kanji or a full-width sign.
std::size_t Columns(std::u16string_view text) {
  std::size_t columns = 0;
  for (const char16_t c : text) {
    columns += c < 0x2000 || (c >= 0xFF61 && c <= 0xFFDC) ? 1 : 2;
  }
  return columns;
}

// A message box wraps Japanese at about 40 to 45 full-width characters: 80 (160 columns) keep a
// part's line within two or three of its lines. A path has the length it has.
constexpr std::size_t kLongestLine = 160;

// Every kind with a code of every class (and none, and a detail or not, and a file that may be
// damaged): four parts, each after its mark; the cause ends with what became of the file, the
// step with "ください。"; each line but a path's within the box's three lines; no step to stop a
// program that guards the computer.
TEST(FailureMessageTest, EveryKindAndClassHasItsPartsWithinTheBox) {
  for (int kind = 0; kind < kFailureKinds; ++kind) {
    for (const auto& [code, errorClass] : kClassCodes) {
      for (const std::u16string_view detail : {std::u16string_view(), std::u16string_view(kTmp)}) {
        for (const bool damaged : {false, true}) {
          const SettingsFailure failure{static_cast<FailureKind>(kind), code,
                                        std::u16string(detail), damaged};
          const std::u16string message = FailureMessage(kOperation, failure, kPath, FakeDescribe);
          SCOPED_TRACE(testing::Message()
                       << FailureKindName(failure.kind) << ", code " << code
                       << (damaged ? ", damaged" : "") << (detail.empty() ? "" : ", detail"));
          const std::vector<std::u16string> parts = Parts(message);
          ASSERT_EQ(parts.size(), 4u);
          const std::vector<std::u16string> cause = Lines(parts[1]);
          ASSERT_TRUE(cause[0].starts_with(kCauseLabel));
          EXPECT_TRUE(cause[0].ends_with(damaged ? kFileMayBeDamaged : kFileUnchanged) ||
                      (!damaged && cause[0].ends_with(kNothingChanged)));
          ASSERT_LE(cause.size(), 2u);
          EXPECT_LE(Columns(cause[0]), kLongestLine);
          // The step, after restoring the backup (on a line of its own) where that comes first.
          const std::vector<std::u16string> advice = Lines(parts[2]);
          ASSERT_TRUE(advice[0].starts_with(kAdviceLabel));
          ASSERT_EQ(advice.size(), damaged ? 2u : 1u);
          for (const std::u16string& line : advice) {
            EXPECT_TRUE(line.ends_with(u"ください。"));
            EXPECT_LE(Columns(line), kLongestLine);
          }
          EXPECT_EQ(parts[3], Cat({kSettingsFileLabel, kPath}));
          EXPECT_EQ(message.find(u"ウイルス"), std::u16string::npos);
        }
      }
    }
  }
}

}  // namespace
