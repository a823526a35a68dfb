#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ConfirmAndRun.h"
#include "Fakes.h"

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
enum class Opened { Works, Unreadable, WriteFails, SaveFails, ChangedBeforeSave, OutOfMemory };

// Hands out views of the store, one behaviour per call, and logs "open" for each.
class FakeOpener {
 public:
  FakeOpener(FakeStore& store, std::vector<Opened> behaviours)
      : store_(store), behaviours_(std::move(behaviours)) {}

  OpenedSettingsFile operator()() {
    store_.log.push_back("open");
    if (calls_ == behaviours_.size()) {
      ADD_FAILURE() << "settings file opened more often than expected";
      return {std::u16string(kPath), nullptr};
    }
    const Opened behaviour = behaviours_[calls_++];
    if (behaviour == Opened::Unreadable) {
      return {std::u16string(kPath), nullptr};
    }
    auto file = std::make_unique<FakeSettingsFile>(store_);
    if (behaviour == Opened::WriteFails) {
      file->failingWrite = 0;
    }
    file->saveSucceeds = behaviour != Opened::SaveFails;
    file->fileChanges = behaviour == Opened::ChangedBeforeSave;
    file->outOfMemory = behaviour == Opened::OutOfMemory;
    return {std::u16string(kPath), std::move(file)};
  }

  std::size_t calls() const { return calls_; }

 private:
  FakeStore& store_;
  std::vector<Opened> behaviours_;
  std::size_t calls_ = 0;
};

// The log with reads left out, each write reduced to its section and runs of one event merged:
// "write Channel_A/Entry00", "write Channel_A/Entry01", ... becomes "write Channel_A".
std::vector<std::string> Summary(const std::vector<std::string>& log) {
  std::vector<std::string> summary;
  for (std::string event : log) {
    if (event.starts_with("read ")) {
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

  const int exitCode = ConfirmAndRun(prompt, std::ref(opener));

  EXPECT_EQ(exitCode, flow.exitCode);
  EXPECT_THAT(Summary(store.log), ElementsAreArray(flow.events));
  EXPECT_EQ(opener.calls(), flow.opened.size());
  EXPECT_EQ(prompt.errors.size(), flow.exitCode == 0 ? 0u : 1u);
  for (const std::u16string& error : prompt.errors) {
    EXPECT_NE(error.find(kPath), std::u16string::npos);
  }
}

const FlowCase kFlowCases[] = {
    {"NoNo", false, false, {}, {"ask:Q1", "ask:Q2"}, 0},
    {"YesNo",
     true,
     false,
     {Opened::Works},
     {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2"},
     0},
    {"NoYes",
     false,
     true,
     {Opened::Works},
     {"ask:Q1", "ask:Q2", "open", "write Channel_B", "save"},
     0},
    {"YesYes",
     true,
     true,
     {Opened::Works, Opened::Works},
     {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "write Channel_B", "save"},
     0},

    // A failed migration is reported before the second question, which is still asked.
    {"MigrationFileUnreadable",
     true,
     true,
     {Opened::Unreadable, Opened::Works},
     {"ask:Q1", "open", "error", "ask:Q2", "open", "write Channel_B", "save"},
     1},
    {"MigrationWriteFails",
     true,
     true,
     {Opened::WriteFails, Opened::Works},
     {"ask:Q1", "open", "write Channel_A failed", "error", "ask:Q2", "open", "write Channel_B",
      "save"},
     1},
    {"MigrationSaveFails",
     true,
     true,
     {Opened::SaveFails, Opened::Works},
     {"ask:Q1", "open", "write Channel_A", "save failed", "error", "ask:Q2", "open",
      "write Channel_B", "save"},
     1},
    {"MigrationSaveFailsThenNo",
     true,
     false,
     {Opened::SaveFails},
     {"ask:Q1", "open", "write Channel_A", "save failed", "error", "ask:Q2"},
     1},

    // Another program changed the file under the operation: it starts over on a fresh load, a
    // few times, then fails like any other save.
    {"MigrationFileChangedOnce",
     true,
     true,
     {Opened::ChangedBeforeSave, Opened::Works, Opened::Works},
     {"ask:Q1", "open", "write Channel_A", "save: file changed", "open", "write Channel_A", "save",
      "ask:Q2", "open", "write Channel_B", "save"},
     0},
    {"MigrationFileKeepsChanging",
     true,
     true,
     {Opened::ChangedBeforeSave, Opened::ChangedBeforeSave, Opened::ChangedBeforeSave,
      Opened::ChangedBeforeSave, Opened::ChangedBeforeSave, Opened::Works},
     {"ask:Q1",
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
     1},
    // Any failure is the operation's, out of memory included: reported, and the run goes on.
    {"MigrationOutOfMemory",
     true,
     true,
     {Opened::OutOfMemory, Opened::Works},
     {"ask:Q1", "open", "out of memory", "error", "ask:Q2", "open", "write Channel_B", "save"},
     1},
    {"PresetsFileChangedOnce",
     false,
     true,
     {Opened::ChangedBeforeSave, Opened::Works},
     {"ask:Q1", "ask:Q2", "open", "write Channel_B", "save: file changed", "open",
      "write Channel_B", "save"},
     0},

    {"PresetsFileUnreadable",
     false,
     true,
     {Opened::Unreadable},
     {"ask:Q1", "ask:Q2", "open", "error"},
     1},
    {"PresetsWriteFails",
     true,
     true,
     {Opened::Works, Opened::WriteFails},
     {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "write Channel_B failed",
      "error"},
     1},
    {"PresetsSaveFails",
     true,
     true,
     {Opened::Works, Opened::SaveFails},
     {"ask:Q1", "open", "write Channel_A", "save", "ask:Q2", "open", "write Channel_B",
      "save failed", "error"},
     1},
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

  ASSERT_EQ(ConfirmAndRun(prompt, std::ref(opener)), 0);

  EXPECT_EQ(store.values.at({u"Channel", u"Entry00"}), u"3\\n27\\n0\\nStation A");
  EXPECT_EQ(store.values.at({u"Channel_A", u"Entry00"}),
            u"3\\n27\\n0\\n0\\n0\\n0\\n0\\n0\\nStation A");
  EXPECT_EQ(store.values.at({u"Channel_A", u"Entry19"}), u"");
  EXPECT_EQ(store.values.at({u"Channel_B", u"Entry00"}),
            u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1");
  // 1 old entry, 20 migrated ones and 12 presets.
  EXPECT_EQ(store.values.size(), 33u);
}

// The messages name the operation's file, whichever path the opener reported.
TEST(ConfirmAndRunTest, ErrorNamesReportedPath) {
  FakeStore store;
  FakePrompt prompt(store.log, {true, true});
  const std::u16string paths[] = {u"/mnt/一/Tavimo.ini", u"/mnt/二/Tavimo.ini"};
  int call = 0;
  const SettingsFileOpener opener = [&]() -> OpenedSettingsFile {
    return {paths[call++], nullptr};
  };

  EXPECT_EQ(ConfirmAndRun(prompt, opener), 1);

  ASSERT_EQ(prompt.errors.size(), 2u);
  EXPECT_NE(prompt.errors[0].find(paths[0]), std::u16string::npos);
  EXPECT_NE(prompt.errors[1].find(paths[1]), std::u16string::npos);
}

}  // namespace
