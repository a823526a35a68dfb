#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ConfirmAndRun.h"
#include "Fakes.h"
#include "MessageLines.h"
#include "channels/BsChannelPresets.h"
#include "messages/FailureMessage.h"

namespace {

using testing::ElementsAreArray;

constexpr std::u16string_view kCaption = u"Tavimo チャンネル情報移行ツール";
constexpr std::u16string_view kMigrationQuestion =
    u"Tavimo v1.16 "
    u"Rev.1を含むそれ以前のバージョンのチャンネルデータを新バージョン形式に移行しますか"
    u"\uFF1F\n\u203B新バージョン形式のチャンネル情報は上書きされます\u3002";
constexpr std::u16string_view kPresetsQuestion = u"BSチャンネル情報を書き込みますか\uFF1F";
constexpr std::u16string_view kPath = u"/home/利用者/Tavimo/Tavimo.ini";

// Answers the questions in turn and logs "ask:Q1", "ask:Q2" (or the unexpected text) and "error"
// into the shared log.
class FakePrompt final : public UserPrompt {
 public:
  FakePrompt(std::vector<std::string>& log, std::deque<bool> answers)
      : log_(log), answers_(std::move(answers)) {}

  std::vector<std::u16string> errors;

  bool AskYesNo(std::u16string_view text, std::u16string_view caption) override {
    EXPECT_EQ(caption, kCaption);
    log_.push_back(text == kMigrationQuestion ? "ask:Q1"
                   : text == kPresetsQuestion ? "ask:Q2"
                                              : "ask:unexpected text");
    if (answers_.empty()) {
      ADD_FAILURE() << "more questions than answers";
      return false;
    }
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  void ShowError(std::u16string_view text, std::u16string_view caption) override {
    EXPECT_EQ(caption, kCaption);
    log_.push_back("error");
    errors.emplace_back(text);
  }

 private:
  std::vector<std::string>& log_;
  std::deque<bool> answers_;
};

// How the file handed out by one call of the opener behaves.
enum class Opened { Works, Unreadable, ReadFails, SaveFails, ChangedBeforeSave, OutOfMemory };

constexpr std::uint32_t kCodeWithAdvice = 13;

// The platform's words, as a fake: every code has a text; kCodeWithAdvice is of a class with
// advice of its own, any other of none.
SystemErrorText FakeDescribe(std::uint32_t code) {
  std::u16string number;
  for (const char digit : std::to_string(code)) {
    number += static_cast<char16_t>(digit);
  }
  if (code == kCodeWithAdvice) {
    return {u"拒否されました（" + number + u"）。", ErrorClass::AccessDenied};
  }
  return {u"システムの説明 " + number + u"。", ErrorClass::Other};
}

// Hands out views of the store, one behaviour per call, and logs "open" for each. The failures
// thrown are readFailure, saveFailure and openFailure.
class FakeOpener {
 public:
  FakeOpener(FakeStore& store, std::vector<Opened> behaviours)
      : store_(store), behaviours_(std::move(behaviours)) {}

  SettingsFailure openFailure{FailureKind::System, 13};
  SettingsFailure readFailure{FailureKind::ValueTooLong, 0, u"[Channel] Entry00"};
  SettingsFailure saveFailure{FailureKind::System, 28};

  std::unique_ptr<SettingsFile> Open() {
    store_.log.push_back("open");
    if (calls_ == behaviours_.size()) {
      ADD_FAILURE() << "settings file opened more often than expected";
      throw SettingsFileError{openFailure};
    }
    const Opened behaviour = behaviours_[calls_++];
    if (behaviour == Opened::Unreadable) {
      throw SettingsFileError{openFailure};
    }
    auto file = std::make_unique<FakeSettingsFile>(store_);
    if (behaviour == Opened::ReadFails) {
      file->failingRead = 0;
      file->readFailure = readFailure;
    }
    if (behaviour == Opened::SaveFails) {
      file->saveFailure = saveFailure;
    }
    file->fileChanges = behaviour == Opened::ChangedBeforeSave;
    file->outOfMemory = behaviour == Opened::OutOfMemory;
    return file;
  }

  SettingsFileOpener Opener(std::u16string_view path = kPath) {
    return {std::u16string(path), [this] { return Open(); }};
  }

  std::size_t calls() const { return calls_; }

 private:
  FakeStore& store_;
  std::vector<Opened> behaviours_;
  std::size_t calls_ = 0;
};

// The log with reads that worked left out, each write reduced to its section and runs of one event
// merged: "write Channel_A/Entry00", "write Channel_A/Entry01", ... becomes "write Channel_A".
std::vector<std::string> Summary(const std::vector<std::string>& log) {
  std::vector<std::string> summary;
  for (std::string event : log) {
    if (event.starts_with("read ") && !event.ends_with(" failed")) {
      continue;
    }
    if (event.starts_with("write ")) {
      const std::size_t slash = event.find('/');
      const std::size_t space = event.find(' ', slash);
      event.erase(slash, space == std::string::npos ? std::string::npos : space - slash);
    }
    if (summary.empty() || summary.back() != event) {
      summary.push_back(event);
    }
  }
  return summary;
}

struct FlowCase {
  const char* name;
  bool migrate;
  bool writePresets;
  std::vector<Opened> opened;
  std::vector<std::string> events;
  int exitCode;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FlowCase& value, std::ostream* out) {
  *out << value.name;
}

class ConfirmAndRunFlowTest : public testing::TestWithParam<FlowCase> {};

TEST_P(ConfirmAndRunFlowTest, RunsWhatWasChosen) {
  const FlowCase& flow = GetParam();
  FakeStore store;
  store.Set(u"Channel", u"Entry00", u"1\\n2\\n3\\nA");
  FakePrompt prompt(store.log, {flow.migrate, flow.writePresets});
  FakeOpener opener(store, flow.opened);

  const int exitCode = ConfirmAndRun(prompt, opener.Opener(), FakeDescribe);

  EXPECT_EQ(exitCode, flow.exitCode);
  EXPECT_THAT(Summary(store.log), ElementsAreArray(flow.events));
  EXPECT_EQ(opener.calls(), flow.opened.size());
  EXPECT_EQ(prompt.errors.size(), flow.exitCode == 0 ? 0u : 1u);
  for (const std::u16string& error : prompt.errors) {
    EXPECT_NE(error.find(kPath), std::u16string::npos);
  }
}

const FlowCase kFlowCases[] = {
    {.name = "NoNo",
     .migrate = false,
     .writePresets = false,
     .opened = {},
     .events = {"ask:Q1", "ask:Q2"},
     .exitCode = 0},
    {.name = "YesNo",
     .migrate = true,
     .writePresets = false,
     .opened = {Opened::Works},
     .events = {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2"},
     .exitCode = 0},
    {.name = "NoYes",
     .migrate = false,
     .writePresets = true,
     .opened = {Opened::Works},
     .events = {"ask:Q1", "ask:Q2", "open", "write Channel_B", "save"},
     .exitCode = 0},
    {.name = "YesYes",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::Works, Opened::Works},
     .events = {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "write Channel_B",
                "save"},
     .exitCode = 0},

    // A failed migration is reported before the second question, which is still asked.
    {.name = "MigrationFileUnreadable",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::Unreadable, Opened::Works},
     .events = {"ask:Q1", "open", "error", "ask:Q2", "open", "write Channel_B", "save"},
     .exitCode = 1},
    {.name = "MigrationReadFails",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::ReadFails, Opened::Works},
     .events = {"ask:Q1", "open", "read Channel/Entry00 failed", "error", "ask:Q2", "open",
                "write Channel_B", "save"},
     .exitCode = 1},
    {.name = "MigrationSaveFails",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::SaveFails, Opened::Works},
     .events = {"ask:Q1", "open", "write Channel_A", "save failed", "error", "ask:Q2", "open",
                "write Channel_B", "save"},
     .exitCode = 1},
    {.name = "MigrationSaveFailsThenNo",
     .migrate = true,
     .writePresets = false,
     .opened = {Opened::SaveFails},
     .events = {"ask:Q1", "open", "write Channel_A", "save failed", "error", "ask:Q2"},
     .exitCode = 1},

    // Another program changed the file under the operation: it starts over on a fresh load, a
    // few times, then fails like any other save.
    {.name = "MigrationFileChangedOnce",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::ChangedBeforeSave, Opened::Works, Opened::Works},
     .events = {"ask:Q1", "open", "write Channel_A", "save: file changed", "open",
                "write Channel_A", "save", "ask:Q2", "open", "write Channel_B", "save"},
     .exitCode = 0},
    {.name = "MigrationFileKeepsChanging",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::ChangedBeforeSave, Opened::ChangedBeforeSave, Opened::ChangedBeforeSave,
                Opened::ChangedBeforeSave, Opened::ChangedBeforeSave, Opened::Works},
     .events = {"ask:Q1",
                "open",
                "write Channel_A",
                "save: file changed",
                "open",
                "write Channel_A",
                "save: file changed",
                "open",
                "write Channel_A",
                "save: file changed",
                "open",
                "write Channel_A",
                "save: file changed",
                "open",
                "write Channel_A",
                "save: file changed",
                "error",
                "ask:Q2",
                "open",
                "write Channel_B",
                "save"},
     .exitCode = 1},
    // Any failure is the operation's, out of memory included: reported, and the run goes on.
    {.name = "MigrationOutOfMemory",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::OutOfMemory, Opened::Works},
     .events = {"ask:Q1", "open", "out of memory", "error", "ask:Q2", "open", "write Channel_B",
                "save"},
     .exitCode = 1},
    {.name = "PresetsFileChangedOnce",
     .migrate = false,
     .writePresets = true,
     .opened = {Opened::ChangedBeforeSave, Opened::Works},
     .events = {"ask:Q1", "ask:Q2", "open", "write Channel_B", "save: file changed", "open",
                "write Channel_B", "save"},
     .exitCode = 0},

    {.name = "PresetsFileUnreadable",
     .migrate = false,
     .writePresets = true,
     .opened = {Opened::Unreadable},
     .events = {"ask:Q1", "ask:Q2", "open", "error"},
     .exitCode = 1},
    {.name = "PresetsFileUnreadableAfterMigration",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::Works, Opened::Unreadable},
     .events = {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "error"},
     .exitCode = 1},
    {.name = "PresetsSaveFails",
     .migrate = true,
     .writePresets = true,
     .opened = {Opened::Works, Opened::SaveFails},
     .events = {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "write Channel_B",
                "save failed", "error"},
     .exitCode = 1},
};

INSTANTIATE_TEST_SUITE_P(ConfirmAndRun, ConfirmAndRunFlowTest, testing::ValuesIn(kFlowCases),
                         [](const testing::TestParamInfo<FlowCase>& info) {
                           return std::string(info.param.name);
                         });

// Both operations reach the file the opener handed out, and only what they write changes.
TEST(ConfirmAndRunTest, YesYesLeavesMigratedListAndPresets) {
  FakeStore store;
  store.Set(u"Channel", u"Entry00", u"3\\n27\\n0\\nStation A");
  FakePrompt prompt(store.log, {true, true});
  FakeOpener opener(store, {Opened::Works, Opened::Works});

  ASSERT_EQ(ConfirmAndRun(prompt, opener.Opener(), FakeDescribe), 0);

  EXPECT_EQ(store.values.at({u"Channel", u"Entry00"}), u"3\\n27\\n0\\nStation A");
  EXPECT_EQ(store.values.at({u"Channel_A", u"Entry00"}),
            u"3\\n27\\n0\\n0\\n0\\n0\\n0\\n0\\nStation A");
  EXPECT_EQ(store.values.at({u"Channel_A", u"Entry19"}), u"");
  EXPECT_EQ(store.values.at({u"Channel_B", u"Entry00"}),
            u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1");
  // 1 old entry, 20 migrated ones and the presets.
  EXPECT_EQ(store.values.size(), 21 + kBsChannelPresets.size());
}

// ---- The message: which operation failed, the cause, what to do, the file ----

constexpr std::u16string_view kMigrationFailed = u"チャンネルデータを移行できませんでした。";
constexpr std::u16string_view kPresetsFailed = u"BSチャンネル情報を書き込めませんでした。";

struct MessageCase {
  const char* name;
  bool migration;  // else the presets
  std::vector<Opened> opened;
  SettingsFailure failure;  // thrown where opened says
  // The failure the message tells of, where it is not the one thrown.
  std::optional<SettingsFailure> told{};
};

void PrintTo(const MessageCase& value, std::ostream* out) {
  *out << value.name;
}

class FailureMessageTest : public testing::TestWithParam<MessageCase> {};

// The flow shows the message of the failure it met, under the operation that failed, with the
// path the opener reported: the words themselves are FailureMessageTest's.
TEST_P(FailureMessageTest, SaysWhatFailedWhyAndWhatToDo) {
  const MessageCase& c = GetParam();
  FakeStore store;
  FakePrompt prompt(store.log, {c.migration, !c.migration});
  FakeOpener opener(store, c.opened);
  opener.openFailure = opener.readFailure = opener.saveFailure = c.failure;

  EXPECT_EQ(ConfirmAndRun(prompt, opener.Opener(), FakeDescribe), 1);

  EXPECT_EQ(opener.calls(), c.opened.size());
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_EQ(prompt.errors[0], FailureMessage(c.migration ? kMigrationFailed : kPresetsFailed,
                                             c.told.value_or(c.failure), kPath, FakeDescribe));
  const std::vector<std::u16string> parts = Parts(prompt.errors[0]);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0], c.migration ? kMigrationFailed : kPresetsFailed);
  EXPECT_EQ(parts[3], u"設定ファイル: " + std::u16string(kPath));
}

const std::vector<Opened> kFiveChanges(5, Opened::ChangedBeforeSave);

const MessageCase kMessageCases[] = {
    // The platform's code, in the platform's words; its advice where it has one.
    {"SystemCodeWithAdvice", true, {Opened::Unreadable}, {FailureKind::System, 13}},
    {"SystemCodeWithoutAdvice", true, {Opened::SaveFails}, {FailureKind::System, 28}},
    {"PresetsSystemCode", false, {Opened::SaveFails}, {FailureKind::System, 13}},
    {"FileUnreadable", true, {Opened::Unreadable}, {FailureKind::FileUnreadable, 13}},
    {"FileUnreadableWithoutAdvice", false, {Opened::Unreadable}, {FailureKind::FileUnreadable, 32}},
    // A call that failed without saying why: the system's text for 0 would say success.
    {"SystemCodeZero", true, {Opened::SaveFails}, {FailureKind::System, 0}},
    {"FileUnreadableCodeZero", false, {Opened::Unreadable}, {FailureKind::FileUnreadable, 0}},
    // The tool's own failures, in its own words.
    {"CodePageNotJapanese",
     false,
     {Opened::Unreadable},
     {FailureKind::CodePageNotJapanese, 1252, u"1252"}},
    // Files the profile routines misread: how to save them again, and that the file is unchanged.
    {"Utf8ByteOrderMark", true, {Opened::Unreadable}, {FailureKind::Utf8ByteOrderMark}},
    {"Utf16BeByteOrderMark", false, {Opened::Unreadable}, {FailureKind::Utf16BeByteOrderMark}},
    // A stopped run's new file, left while the settings file is missing: the user looks at it.
    {"LeftoverWithoutFile",
     true,
     {Opened::Unreadable},
     {FailureKind::LeftoverWithoutFile, 0, u"/t/Tavimo.ini.TavimoMigration.tmp"}},
    {"NotRegularFile", false, {Opened::Unreadable}, {FailureKind::NotRegularFile}},
    {"PathTooLong", true, {Opened::Unreadable}, {FailureKind::PathTooLong}},
    // Windows reads a value too long at the read.
    {"ValueTooLong",
     true,
     {Opened::ReadFails},
     {FailureKind::ValueTooLong, 0, u"[Channel] Entry07"}},
    {"ValueNotStorable",
     false,
     {Opened::SaveFails},
     {FailureKind::ValueNotStorable, 0, u"[Channel_B] Entry03"}},
    {"AfterHalfUnit", false, {Opened::SaveFails}, {FailureKind::AfterHalfUnit}},
    // A section too large for the engine's table of key lines is no shortage of memory.
    {"SectionTooLarge", true, {Opened::ReadFails}, {FailureKind::SectionTooLarge, 0, u"[Channel]"}},
    // Five attempts on a file that another program keeps changing, then the failure is that.
    {"MigrationFileKeptChanging",
     true,
     kFiveChanges,
     {FailureKind::System, 0},
     SettingsFailure{FailureKind::FileKeptChanging}},
    {"PresetsFileKeptChanging",
     false,
     kFiveChanges,
     {FailureKind::System, 0},
     SettingsFailure{FailureKind::FileKeptChanging}},
    {"OutOfMemory",
     true,
     {Opened::OutOfMemory},
     {FailureKind::System, 0},
     SettingsFailure{FailureKind::OutOfMemory}},
    {"ChangedOnceThenFails",
     false,
     {Opened::ChangedBeforeSave, Opened::SaveFails},
     {FailureKind::System, 28}},
};

INSTANTIATE_TEST_SUITE_P(ConfirmAndRun, FailureMessageTest, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                           return std::string(info.param.name);
                         });

// Every message names the file the opener reported.
TEST(ConfirmAndRunTest, ErrorNamesReportedPath) {
  FakeStore store;
  FakePrompt prompt(store.log, {true, true});
  FakeOpener opener(store, {Opened::Unreadable, Opened::Unreadable});

  EXPECT_EQ(ConfirmAndRun(prompt, opener.Opener(u"/mnt/一/Tavimo.ini"), FakeDescribe), 1);

  ASSERT_EQ(prompt.errors.size(), 2u);
  for (const std::u16string& error : prompt.errors) {
    EXPECT_EQ(Parts(error).back(), u"設定ファイル: /mnt/一/Tavimo.ini");
  }
}

}  // namespace
