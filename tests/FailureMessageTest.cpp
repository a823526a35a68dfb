// The words of a failure's message: for each kind of failure and each class of the platform's
// codes, the cause (ending with what became of the file), what to do, and the file's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MessageLines.h"
#include "messages/FailureMessage.h"

namespace {

using testing::ElementsAre;

constexpr std::u16string_view kOperation = u"チャンネルデータを移行できませんでした。";
constexpr std::u16string_view kPath = u"C:\\Tavimo\\Tavimo.ini";

// The platform's words, as a fake: Windows' codes of each class, in our own words.
SystemErrorText FakeDescribe(std::uint32_t code) {
  const struct {
    std::uint32_t code;
    ErrorClass errorClass;
  } classes[] = {
      {5, ErrorClass::AccessDenied},    {32, ErrorClass::InUse},        {112, ErrorClass::DiskFull},
      {19, ErrorClass::WriteProtected}, {3, ErrorClass::NotFound},      {21, ErrorClass::Device},
      {53, ErrorClass::Network},        {8, ErrorClass::OutOfMemory},   {267, ErrorClass::NotAFile},
      {1921, ErrorClass::LinkLoop},     {206, ErrorClass::NameTooLong},
  };
  ErrorClass errorClass = ErrorClass::Other;
  for (const auto& c : classes) {
    if (c.code == code) {
      errorClass = c.errorClass;
    }
  }
  return {OwnCause(errorClass, code), errorClass};
}

constexpr std::u16string_view kUnchanged = u"設定ファイルは変更していません。";
constexpr std::u16string_view kGeneralAdvice =
    u"もう一度実行してください。同じエラーが続くときは、このメッセージの内容を発行元に"
    u"お知らせください。";
constexpr std::u16string_view kAccessDeniedAdvice =
    u"設定ファイルが読み取り専用になっていないか、このユーザーに設定ファイルとそのフォルダーへの"
    u"書き込みが許可されているかを確かめてから、もう一度実行してください。";
constexpr std::u16string_view kCloseOthersAdvice =
    u"Tavimo など、設定ファイルを使っているプログラムを終了してから、もう一度実行してください。";
constexpr std::u16string_view kDiskFullAdvice =
    u"不要なファイルを削除してディスクの空きを作ってから、もう一度実行してください。";
constexpr std::u16string_view kDeviceAdvice =
    u"設定ファイルのあるドライブ（USB メモリなど）がつながっていて、正しく動いていることを"
    u"確かめてから、もう一度実行してください。";
constexpr std::u16string_view kNetworkAdvice =
    u"ネットワークにつながっていて、設定ファイルのあるフォルダーを開けることを確かめてから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kOutOfMemoryAdvice =
    u"ほかのプログラムを終了してから、もう一度実行してください。";
constexpr std::u16string_view kPathTooLongAdvice =
    u"Tavimo のフォルダーをパスの短い場所に移してから、もう一度実行してください。";
constexpr std::u16string_view kNotRegularFileAdvice =
    u"Tavimo.ini という名前のフォルダーなどを別の場所に移すか、名前を変えてから、"
    u"もう一度実行してください。";
constexpr std::u16string_view kByteOrderMarkAdvice =
    u"設定ファイルをメモ帳で開き、文字コードを「ANSI」か「UTF-16 LE」（古いメモ帳では"
    u"「Unicode」）にして保存してから、もう一度実行してください。";

struct WordsCase {
  const char* name;
  SettingsFailure failure;
  std::u16string_view cause;
  std::u16string_view advice;
};

void PrintTo(const WordsCase& value, std::ostream* out) {
  *out << value.name;
}

class FailureWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(FailureWordsTest, CauseAdviceAndFile) {
  const WordsCase& c = GetParam();
  EXPECT_THAT(Lines(FailureMessage(kOperation, c.failure, kPath, FakeDescribe)),
              ElementsAre(kOperation, c.cause, c.advice, u"設定ファイル: C:\\Tavimo\\Tavimo.ini"));
}

const WordsCase kCases[] = {
    // The platform's codes, each class with its own advice.
    {.name = "AccessDeniedWithoutKnownCause",  // never assumes the read-only attribute
     .failure = {FailureKind::System, 5},
     .cause = u"アクセスが拒否されました（エラー 5）。設定ファイルは変更していません。",
     .advice = kAccessDeniedAdvice},
    {.name = "InUse",
     .failure = {FailureKind::System, 32},
     .cause =
         u"ほかのプログラムがファイルを使用中です（エラー 32）。設定ファイルは変更していません。",
     .advice = kCloseOthersAdvice},
    {.name = "DiskFull",
     .failure = {FailureKind::System, 112},
     .cause = u"ディスクの空き領域が足りません（エラー 112）。設定ファイルは変更していません。",
     .advice = kDiskFullAdvice},
    {.name = "WriteProtected",
     .failure = {FailureKind::System, 19},
     .cause =
         u"ドライブが書き込み禁止になっています（エラー 19）。設定ファイルは変更していません。",
     .advice = u"ドライブの書き込み禁止を解除するか、Tavimo のフォルダーを書き込めるドライブに"
               u"移してから、もう一度実行してください。"},
    {.name = "NotFound",
     .failure = {FailureKind::System, 3},
     .cause =
         u"ファイルまたはフォルダーが見つかりません（エラー 3）。設定ファイルは変更していません。",
     .advice = u"設定ファイルのフォルダーがあることを確かめてから、もう一度実行してください。"},
    {.name = "Device",
     .failure = {FailureKind::System, 21},
     .cause = u"ドライブの読み書きに失敗しました（エラー 21）。設定ファイルは変更していません。",
     .advice = kDeviceAdvice},
    {.name = "Network",
     .failure = {FailureKind::System, 53},
     .cause = u"ネットワーク上のフォルダーに接続できません（エラー 53）。"
              u"設定ファイルは変更していません。",
     .advice = kNetworkAdvice},
    {.name = "SystemOutOfMemory",
     .failure = {FailureKind::System, 8},
     .cause = u"メモリが足りません（エラー 8）。設定ファイルは変更していません。",
     .advice = kOutOfMemoryAdvice},
    {.name = "NotAFile",
     .failure = {FailureKind::System, 267},
     .cause = u"Tavimo.ini がフォルダーです（エラー 267）。設定ファイルは変更していません。",
     .advice = kNotRegularFileAdvice},
    {.name = "LinkLoop",
     .failure = {FailureKind::System, 1921},
     .cause = u"シンボリック リンクが多すぎるか、循環しています（エラー 1921）。"
              u"設定ファイルは変更していません。",
     .advice = u"Tavimo.ini のリンク先を確かめてから、もう一度実行してください。"},
    {.name = "NameTooLong",
     .failure = {FailureKind::System, 206},
     .cause = u"ファイルのパスが長すぎます（エラー 206）。設定ファイルは変更していません。",
     .advice = kPathTooLongAdvice},
    {.name = "OtherCode",
     .failure = {FailureKind::System, 87},
     .cause = u"予期しないエラーが起きました（エラー 87）。設定ファイルは変更していません。",
     .advice = kGeneralAdvice},
    {.name = "NoCodeGiven",
     .failure = {FailureKind::System, 0},
     .cause = u"原因はわかりませんでした。設定ファイルは変更していません。",
     .advice = kGeneralAdvice},

    // Code 5 by what the tool knows of it: a refused read, the read-only attribute, the access
    // rules, a refusal that outlasted the wait.
    {.name = "ReadRefused",
     .failure = {FailureKind::FileUnreadable, 5},
     .cause = u"設定ファイルを読み込めません: アクセスが拒否されました（エラー 5）。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルのプロパティの「セキュリティ」タブで、このユーザーに「読み取り」が"
               u"許可されていることを確かめてから、もう一度実行してください。"},
    {.name = "ReadOnlyFile",
     .failure = {FailureKind::ReadOnlyFile, 5},
     .cause = u"設定ファイルに読み取り専用属性が付いているため、書き込めません。"
              u"設定ファイルは変更していません。",
     .advice = u"エクスプローラーで設定ファイルを右クリックして「プロパティ」を開き、"
               u"「読み取り専用」のチェックを外してから、もう一度実行してください。"},
    {.name = "ReadOnlyLeftover",
     .failure = {FailureKind::ReadOnlyFile, 5, u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp"},
     .cause = u"次のファイルに読み取り専用属性が付いているため、書き込めません: "
              u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp。設定ファイルは変更していません。",
     .advice = u"エクスプローラーでこのファイルを右クリックして「プロパティ」を開き、"
               u"「読み取り専用」のチェックを外してから、もう一度実行してください。"},
    {.name = "WriteForbidden",
     .failure = {FailureKind::WriteForbidden, 5},
     .cause = u"設定ファイルのアクセス許可で、このユーザーの書き込みが禁止されています。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルのプロパティの「セキュリティ」タブで、このユーザーに「書き込み」を"
               u"許可してから、もう一度実行してください。"},
    {.name = "HeldPastTheWait",
     .failure = {FailureKind::HeldByAnotherProgram, 5},
     .cause = u"ほかのプログラムが設定ファイルを使い続けているため、読み書きできませんでした"
              u"（エラー 5）。設定ファイルは変更していません。",
     .advice = u"しばらく待ってから、もう一度実行してください。続くときは、Tavimo、"
               u"ウイルス対策ソフト、OneDrive などの同期ソフトを終了してから実行してください。"},

    // A read that failed for another reason than the access rules is not told to check them.
    {.name = "ReadInUse",
     .failure = {FailureKind::FileUnreadable, 32},
     .cause = u"設定ファイルを読み込めません: ほかのプログラムがファイルを使用中です（エラー 32）。"
              u"設定ファイルは変更していません。",
     .advice = kCloseOthersAdvice},
    {.name = "ReadDevice",
     .failure = {FailureKind::FileUnreadable, 21},
     .cause = u"設定ファイルを読み込めません: ドライブの読み書きに失敗しました（エラー 21）。"
              u"設定ファイルは変更していません。",
     .advice = kDeviceAdvice},
    {.name = "ReadNetwork",
     .failure = {FailureKind::FileUnreadable, 53},
     .cause = u"設定ファイルを読み込めません: ネットワーク上のフォルダーに接続できません"
              u"（エラー 53）。設定ファイルは変更していません。",
     .advice = kNetworkAdvice},
    {.name = "ReadOutOfMemory",
     .failure = {FailureKind::FileUnreadable, 8},
     .cause = u"設定ファイルを読み込めません: メモリが足りません（エラー 8）。"
              u"設定ファイルは変更していません。",
     .advice = kOutOfMemoryAdvice},

    // The code page: the beta option for UTF-8 has its own step; any other, the language.
    {.name = "CodePageUtf8",
     .failure = {FailureKind::CodePageNotJapanese, 65001, u"65001"},
     .cause = u"Windows の「ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用」が"
              u"オンになっているため、設定ファイルの日本語を正しく読み書きできません: "
              u"コード ページ 65001。設定ファイルは変更していません。",
     .advice = u"コントロール パネルの地域の設定を開き、「管理」タブの「システム ロケールの変更」で"
               u"「ベータ: ワールドワイド言語サポートで Unicode UTF-8 を使用」のチェックを外して "
               u"Windows を再起動してから、もう一度実行してください。"},
    {.name = "CodePageWestern",
     .failure = {FailureKind::CodePageNotJapanese, 1252, u"1252"},
     .cause = u"Windows の「Unicode 対応ではないプログラムの言語」が日本語ではないため、"
              u"設定ファイルの日本語を正しく読み書きできません: コード ページ 1252。"
              u"設定ファイルは変更していません。",
     .advice = u"コントロール パネルの地域の設定を開き、「管理」タブで「Unicode 対応ではない"
               u"プログラムの言語」を日本語にして Windows を再起動してから、もう一度実行して"
               u"ください。"},

    // The tool's own findings.
    {.name = "NotRegularFile",
     .failure = {FailureKind::NotRegularFile},
     .cause = u"Tavimo.ini がファイルではありません（フォルダーなど）。何も変更していません。",
     .advice = kNotRegularFileAdvice},
    {.name = "PathTooLong",
     .failure = {FailureKind::PathTooLong},
     .cause = u"設定ファイルのパスが長すぎます（260 文字以上）。設定ファイルは変更していません。",
     .advice = kPathTooLongAdvice},
    {.name = "TemporaryPathTooLong",  // the copy's in %TEMP%, not the file's
     .failure = {FailureKind::PathTooLong, 0, u"C:\\Temp\\a\\Tavimo.ini.TavimoMigration.tmp"},
     .cause = u"作業用の一時ファイルのパスが長すぎます（260 文字以上）: "
              u"C:\\Temp\\a\\Tavimo.ini.TavimoMigration.tmp。設定ファイルは変更していません。",
     .advice = kPathTooLongAdvice},
    {.name = "Utf8ByteOrderMark",
     .failure = {FailureKind::Utf8ByteOrderMark},
     .cause = u"設定ファイルが UTF-8（BOM 付き）で保存されているため、読み書きできません。"
              u"設定ファイルは変更していません。",
     .advice = kByteOrderMarkAdvice},
    {.name = "Utf16BeByteOrderMark",
     .failure = {FailureKind::Utf16BeByteOrderMark},
     .cause = u"設定ファイルが UTF-16 BE で保存されているため、読み書きできません。"
              u"設定ファイルは変更していません。",
     .advice = kByteOrderMarkAdvice},
    {.name = "LeftoverWithoutFile",
     .failure = {FailureKind::LeftoverWithoutFile, 0,
                 u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.new"},
     .cause = u"設定ファイルがなく、途中で止まった実行の一時ファイルが残っています: "
              u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.new。何も変更していません。",
     .advice = u"一時ファイルをメモ帳で開いて中身を確かめ、チャンネルの設定が入っていれば名前を "
               u"Tavimo.ini に変え、不要なら削除してから、もう一度実行してください。"},
    {.name = "ValueTooLong",
     .failure = {FailureKind::ValueTooLong, 0, u"[Channel] Entry07"},
     .cause = u"値が長すぎて読み込めません（65,534 文字以上）: [Channel] Entry07。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルをメモ帳で開き、この値を短くしてから、もう一度実行してください。"},
    {.name = "ValueNotStorable",
     .failure = {FailureKind::ValueNotStorable, 0, u"[Channel_B] Entry03"},
     .cause = u"値を設定ファイルの文字コードで保存できません: [Channel_B] Entry03。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルをメモ帳で開き、文字コードを「UTF-16 LE」（古いメモ帳では"
               u"「Unicode」）にして保存してから、もう一度実行してください。"},
    {.name = "AfterHalfUnit",
     .failure = {FailureKind::AfterHalfUnit, 0, u"[Channel] Entry07"},
     .cause = u"設定ファイル（UTF-16）が文字の途中で終わっているため、書き足せません。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルをメモ帳で開いて保存し直してから、もう一度実行してください。"},
    {.name = "SectionTooLarge",
     .failure = {FailureKind::SectionTooLarge, 0, u"[Channel]"},
     .cause = u"設定ファイルのセクションが大きすぎて読み込めません（4 GiB 以上）: [Channel]。"
              u"設定ファイルは変更していません。",
     .advice = u"設定ファイルのこのセクションを小さくしてから、もう一度実行してください。"},
    {.name = "FileKeptChanging",
     .failure = {FailureKind::FileKeptChanging},
     .cause = u"実行中にほかのプログラムが設定ファイルを何度も書き換えました。"
              u"設定ファイルは変更していません。",
     .advice = kCloseOthersAdvice},
    {.name = "OutOfMemory",
     .failure = {FailureKind::OutOfMemory},
     .cause = u"メモリが足りません。設定ファイルは変更していません。",
     .advice = kOutOfMemoryAdvice},
    {.name = "TemporaryFileChanged",
     .failure = {FailureKind::TemporaryFileChanged},
     .cause = u"作業用の一時ファイル（Tavimo.ini.TavimoMigration.tmp か .new）を、ほかの"
              u"プログラムが変更または削除しました。設定ファイルは変更していません。",
     .advice = u"ウイルス対策ソフトや OneDrive などの同期ソフトを一時的に止めてから、"
               u"もう一度実行してください。"},
    {.name = "BrokenLink",
     .failure = {FailureKind::BrokenLink},
     .cause = u"Tavimo.ini はシンボリック リンクですが、リンク先のファイルがありません。"
              u"何も変更していません。",
     .advice = u"リンク先のファイルを元の場所に戻すか、リンクを作り直してから、"
               u"もう一度実行してください。"},
    {.name = "ElevatedOverVirtualStore",
     .failure = {FailureKind::ElevatedOverVirtualStore},
     .cause = u"管理者として実行されていますが、Tavimo が使う設定ファイルは VirtualStore に"
              u"あるコピーです。設定ファイルは変更していません。",
     .advice = u"「管理者として実行」を使わずに、TavimoMigration.exe をダブルクリックして"
               u"実行してください。"},
    {.name = "LeftoverNotRemovable",
     .failure = {FailureKind::LeftoverNotRemovable, 5,
                 u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp"},
     .cause = u"途中で止まった実行の一時ファイルを削除できません: "
              u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp。設定ファイルは変更していません。",
     .advice = u"エクスプローラーでこの一時ファイルを削除してから、もう一度実行してください。"},
    {.name = "EncryptionNotKept",
     .failure = {FailureKind::EncryptionNotKept, 0, u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp"},
     .cause = u"設定ファイルは暗号化されていますが、暗号化した一時ファイルを作れません: "
              u"C:\\Tavimo\\Tavimo.ini.TavimoMigration.tmp。設定ファイルは変更していません。",
     .advice = u"設定ファイルのプロパティの「詳細設定」で暗号化を解除するか、設定ファイルを NTFS "
               u"のドライブに置いてから、もう一度実行してください。"},

    // A number outside the list of kinds has no words of the tool's own: the platform's for its
    // code.
    {.name = "KindOutsideTheList",
     .failure = {static_cast<FailureKind>(kFailureKinds), 5},
     .cause = u"アクセスが拒否されました（エラー 5）。設定ファイルは変更していません。",
     .advice = kAccessDeniedAdvice},

    // Only where bytes were written over the file itself and the write failed midway.
    {.name = "FileMayBeDamaged",
     .failure = {.kind = FailureKind::System, .code = 112, .fileMayBeDamaged = true},
     .cause = u"ディスクの空き領域が足りません（エラー 112）。設定ファイルが壊れているおそれが"
              u"あります。",
     .advice = u"取っておいたバックアップで設定ファイルを元に戻してください。"
               u"不要なファイルを削除してディスクの空きを作ってから、もう一度実行してください。"},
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

// Every kind has words, and every message has its four lines, its cause ending with what became
// of the file: a kind added without a row would have none.
TEST(FailureMessageTest, EveryKindSaysWhatBecameOfTheFile) {
  for (int kind = 0; kind < kFailureKinds; ++kind) {
    SCOPED_TRACE(FailureKindName(static_cast<FailureKind>(kind)));
    for (const std::uint32_t code : {0u, 5u, 87u}) {
      const std::vector<std::u16string> lines = Lines(
          FailureMessage(kOperation, {static_cast<FailureKind>(kind), code}, kPath, FakeDescribe));
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_TRUE(lines[1].ends_with(kUnchanged) || lines[1].ends_with(u"何も変更していません。"))
          << testing::PrintToString(lines[1]);
      EXPECT_TRUE(lines[2].ends_with(u"ください。")) << testing::PrintToString(lines[2]);
    }
  }
}

}  // namespace
