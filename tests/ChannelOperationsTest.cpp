/*
 * Tests the two channel operations against a fake settings file: MigrateChannelList, which reads
 * the old Channel entries and writes converted ones into Channel_A, and WriteBsChannelPresets,
 * which fills Channel_B with twelve fixed presets. Each test seeds a FakeStore, wraps it in a
 * FakeSettingsFile, runs an operation, then checks both the stored values and the store's event
 * log. Log events begin with "read ", "write " or "save", and a " failed" suffix marks an injected
 * failure. Failures are injected through the file's failingRead index or its saveFailure. The
 * expectations show that writes reach the store's values only through a successful save.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "FailureOf.h"
#include "Fakes.h"
#include "channels/ChannelOperations.h"

namespace {

using testing::ElementsAreArray;

// In the texts below u"\\n" is the two-character separator; u"\n" is a real line feed.

std::u16string Key(int index) {
  // Builds the zero-padded key from the index's two decimal digits, so 7 gives "Entry07" and 19
  // gives "Entry19"; the digits are right only for indexes 0 to 99.
  std::u16string key = u"Entry";
  key += static_cast<char16_t>(u'0' + index / 10);
  key += static_cast<char16_t>(u'0' + index % 10);
  return key;
}

// Narrow twin of Key, so expected log events can be built in the log's own string type.
std::string KeyName(int index) {
  std::string key = "Entry";
  key += static_cast<char>('0' + index / 10);
  key += static_cast<char>('0' + index % 10);
  return key;
}

// The log entries of the given kind ("read ", "write "), in order.
std::vector<std::string> Filtered(const std::vector<std::string>& log, std::string_view kind) {
  // Matching is by prefix and keeps the log's order, so the kind "save" also catches "save
  // failed".
  std::vector<std::string> kept;
  for (const std::string& event : log) {
    if (event.starts_with(kind)) {
      kept.push_back(event);
    }
  }
  return kept;
}

// --- Migration of the old list ------------------------------------------------------------------

struct EntryCase {
  const char* name;
  std::u16string oldText;
  std::u16string newText;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EntryCase& value, std::ostream* out) {
  *out << value.name;
}

class MigrateEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(MigrateEntryTest, WritesConvertedEntry) {
  // Only Entry07 of the old list is set; every other old entry is read as empty.
  FakeStore store;
  store.Set(u"Channel", u"Entry07", GetParam().oldText);
  FakeSettingsFile file(store);

  MigrateChannelList(file);

  // The converted text lands under the same key in Channel_A, and the old value stays in Channel
  // untouched.
  EXPECT_EQ(store.values.at({u"Channel_A", u"Entry07"}), GetParam().newText);
  EXPECT_EQ(store.values.at({u"Channel", u"Entry07"}), GetParam().oldText);
}

// Five thousand copies of one character; the case checks that a long name is carried without being
// cut.
const std::u16string kLongName(5000, u'\u5C40');

// How each old text converts is ChannelEntryTest's; these are the cases the operation itself
// decides (a text that is not empty is converted) or carries (a Japanese name, a long one).
const EntryCase kEntryCases[] = {
    {"JapaneseName", u"1\\n2\\n3\\n第一放送", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n第一放送"},
    // Not empty, so it is converted even though no number can be read.
    {"NoNumber", u"abc", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"LongNameKeptWhole", u"1\\n2\\n3\\n" + kLongName,
     u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n" + kLongName},
};

INSTANTIATE_TEST_SUITE_P(ChannelOperations, MigrateEntryTest, testing::ValuesIn(kEntryCases),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                           return std::string(info.param.name);
                         });

// Only Entry00 to Entry19 move; empty old entries clear stale new ones; nothing else changes.
TEST(MigrateChannelListTest, RewritesTheTwentyNewEntries) {
  FakeStore store;
  store.Set(u"Channel", u"Entry00", u"1\\n10\\n100\\nA");
  store.Set(u"Channel", u"Entry01", u"2\\n20\\n200\\nB");
  store.Set(u"Channel", u"Entry02", u"3\\n30\\n300\\nC");
  store.Set(u"Channel", u"Entry03", u"4\\n40\\n400\\nD");
  store.Set(u"Channel", u"Entry04", u"5\\n50\\n500\\nE");
  // Entry20 lies past the migrated range, as does the stale Channel_A Entry20 written by the loop
  // below, so both must survive unchanged.
  store.Set(u"Channel", u"Entry20", u"6\\n60\\n600\\nBeyond");
  for (int index = 0; index <= 20; ++index) {
    store.Set(u"Channel_A", Key(index), u"9\\n9\\n9\\n9\\n9\\n9\\n9\\n9\\nStale");
  }
  store.Set(u"Channel_B", u"Entry00", u"untouched");

  // Starting from a copy of everything means any key the migration should not touch is checked to
  // stay as it was.
  auto expected = store.values;
  expected[{u"Channel_A", u"Entry00"}] = u"1\\n10\\n100\\n0\\n0\\n0\\n0\\n0\\nA";
  expected[{u"Channel_A", u"Entry01"}] = u"2\\n20\\n200\\n0\\n0\\n0\\n0\\n0\\nB";
  expected[{u"Channel_A", u"Entry02"}] = u"3\\n30\\n300\\n0\\n0\\n0\\n0\\n0\\nC";
  expected[{u"Channel_A", u"Entry03"}] = u"4\\n40\\n400\\n0\\n0\\n0\\n0\\n0\\nD";
  expected[{u"Channel_A", u"Entry04"}] = u"5\\n50\\n500\\n0\\n0\\n0\\n0\\n0\\nE";
  // Old entries 5 to 19 are empty, so their Channel_A values become empty strings rather than
  // being removed.
  for (int index = 5; index <= 19; ++index) {
    expected[{u"Channel_A", Key(index)}] = u"";
  }

  FakeSettingsFile file(store);
  MigrateChannelList(file);

  EXPECT_EQ(store.values, expected);

  std::vector<std::string> reads;
  std::vector<std::string> writes;
  // Exactly one read of each old key and one write of each new key, both in index order 0 to 19.
  for (int index = 0; index <= 19; ++index) {
    reads.push_back("read Channel/" + KeyName(index));
    writes.push_back("write Channel_A/" + KeyName(index));
  }
  EXPECT_THAT(Filtered(store.log, "read "), ElementsAreArray(reads));
  EXPECT_THAT(Filtered(store.log, "write "), ElementsAreArray(writes));
  // Exactly one save happens, and it is the last event of all.
  EXPECT_THAT(Filtered(store.log, "save"), ElementsAreArray({"save"}));
  EXPECT_EQ(store.log.back(), "save");
}

// The first failing read ends the migration: nothing more is read or written, and nothing is
// saved.
TEST(MigrateChannelListTest, StopsAtFailingRead) {
  // Covers a failure at the first, a middle and the last index.
  for (const int failing : {0, 7, 19}) {
    SCOPED_TRACE(testing::Message() << "read " << failing << " fails");
    FakeStore store;
    store.Set(u"Channel", u"Entry00", u"1\\n2\\n3\\nA");
    const auto before = store.values;
    FakeSettingsFile file(store);
    file.failingRead = failing;

    EXPECT_THROW(MigrateChannelList(file), SettingsFileError);

    const std::vector<std::string> reads = Filtered(store.log, "read ");
    // For failing = 7, Entry00 to Entry07 are read, eight events, and the eighth carries the "
    // failed" mark.
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(failing) + 1);
    EXPECT_EQ(reads.back(), "read Channel/" + KeyName(failing) + " failed");
    EXPECT_EQ(store.log.back(), reads.back());
    // Each entry before the failing one was already written, yet the values still equal the
    // starting ones because no save followed.
    EXPECT_EQ(Filtered(store.log, "write ").size(), static_cast<std::size_t>(failing));
    EXPECT_EQ(store.values, before);
  }
}

TEST(MigrateChannelListTest, ReportsFailedSave) {
  FakeStore store;
  store.Set(u"Channel", u"Entry00", u"1\\n2\\n3\\nA");
  FakeSettingsFile file(store);
  // A System failure carrying code 28, which the operation must report as a thrown
  // SettingsFileError.
  file.saveFailure = SettingsFailure{FailureKind::System, 28};

  EXPECT_THROW(MigrateChannelList(file), SettingsFileError);
  // All twenty writes are issued before the save is tried.
  EXPECT_EQ(Filtered(store.log, "write ").size(), 20u);
  EXPECT_EQ(store.log.back(), "save failed");
}

// --- BS presets ---------------------------------------------------------------------------------

// The presets as the tuner expects them, typed from the channel table.
const std::u16string_view kPresets[] = {
    u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1",
    u"1\\n102\\n786186481\\n102\\n0\\n0\\n0\\n0\\nNHK BS2",
    u"1\\n103\\n786186482\\n103\\n0\\n0\\n0\\n0\\nNHK hi",
    u"1\\n141\\n783696080\\n141\\n0\\n0\\n0\\n0\\nBS日テレ",
    u"1\\n151\\n768557072\\n151\\n0\\n0\\n0\\n0\\nBS朝日",
    u"1\\n161\\n768557073\\n161\\n0\\n0\\n0\\n0\\nBS-i",
    u"1\\n171\\n771113009\\n171\\n0\\n0\\n0\\n0\\nBSジャパン",
    u"1\\n181\\n783696081\\n181\\n0\\n0\\n0\\n0\\nBSフジ",
    u"1\\n191\\n771113008\\n191\\n0\\n0\\n0\\n0\\nWOWOW",
    u"1\\n200\\n778584209\\n200\\n0\\n0\\n0\\n0\\nスター\u30FBチャンネル",
    u"1\\n211\\n778584208\\n211\\n0\\n0\\n0\\n0\\nBS11",
    u"1\\n222\\n778584210\\n222\\n0\\n0\\n0\\n0\\nTwellV",
};

TEST(WriteBsChannelPresetsTest, WritesTwelvePresetsInOrder) {
  FakeStore store;
  // Entry00 and Entry11 are overwritten; Entry12 of Channel_B and the other sections must keep
  // their values.
  store.Set(u"Channel_B", u"Entry00", u"old");
  store.Set(u"Channel_B", u"Entry11", u"old");
  store.Set(u"Channel_B", u"Entry12", u"kept");
  store.Set(u"Channel_A", u"Entry00", u"kept");
  store.Set(u"Channel", u"Entry00", u"1\\n2\\n3\\nkept");

  auto expected = store.values;
  std::vector<std::string> writes;
  for (int index = 0; index < static_cast<int>(std::size(kPresets)); ++index) {
    expected[{u"Channel_B", Key(index)}] = kPresets[index];
    writes.push_back("write Channel_B/" + KeyName(index));
  }
  writes.push_back("save");

  FakeSettingsFile file(store);
  WriteBsChannelPresets(file);

  EXPECT_EQ(store.values, expected);
  // The whole log must be the twelve writes followed by the save, so the operation performs no
  // reads.
  EXPECT_THAT(store.log, ElementsAreArray(writes));
}

// The second run starts from the first run's result; the size check proves that only the twelve
// preset keys exist.
TEST(WriteBsChannelPresetsTest, SecondRunChangesNothing) {
  FakeStore store;
  FakeSettingsFile first(store);
  WriteBsChannelPresets(first);
  const auto once = store.values;
  FakeSettingsFile second(store);
  WriteBsChannelPresets(second);

  EXPECT_EQ(store.values, once);
  EXPECT_EQ(store.values.size(), std::size(kPresets));
}

// A preset that the save refuses fails it as it was refused, and none of the twelve is written.
TEST(WriteBsChannelPresetsTest, RefusedPresetWritesNone) {
  for (const int refused : {0, 5, 11}) {
    SCOPED_TRACE(testing::Message() << "preset " << refused << " refused");
    FakeStore store;
    FakeSettingsFile file(store);
    const std::u16string name = u"[Channel_B] " + Key(refused);
    // The injected failure names the refused key in its detail; the test expects it to come back
    // unchanged.
    file.saveFailure = SettingsFailure{FailureKind::ValueNotStorable, 0, name};

    const SettingsFailure failure = FailureOf([&] { WriteBsChannelPresets(file); });

    EXPECT_EQ(failure.kind, FailureKind::ValueNotStorable);
    EXPECT_EQ(failure.detail, name);
    // Twelve writes plus one save make thirteen events, so nothing was written after the failed
    // save.
    ASSERT_EQ(store.log.size(), std::size(kPresets) + 1);  // the writes and the save
    EXPECT_EQ(store.log.back(), "save failed");
    EXPECT_TRUE(store.values.empty());
  }
}

TEST(WriteBsChannelPresetsTest, ReportsFailedSave) {
  FakeStore store;
  FakeSettingsFile file(store);
  file.saveFailure = SettingsFailure{FailureKind::System, 28};

  EXPECT_THROW(WriteBsChannelPresets(file), SettingsFileError);
  EXPECT_EQ(store.log.back(), "save failed");
  EXPECT_TRUE(store.values.empty());
}

// Splits at the two-character separator.
std::vector<std::u16string> Fields(std::u16string_view text) {
  // Splits on each separator and then keeps the remainder, so "1\\n2" gives {"1", "2"} and a
  // trailing separator gives an empty last field.
  std::vector<std::u16string> fields;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(u"\\n", start)) != std::u16string_view::npos;
       start = found + 2) {
    fields.emplace_back(text.substr(start, found - start));
  }
  fields.emplace_back(text.substr(start));
  return fields;
}

std::u16string Decimal(std::uint32_t value) {
  // std::to_string yields only ASCII digits, so widening each char one by one gives the same text
  // in UTF-16.
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The third number of a preset is the carrier frequency in MHz in the upper 16 bits and the
// transport stream id in the lower 16 bits; the channel number appears second and fourth.
TEST(WriteBsChannelPresetsTest, NumbersMatchTransponderTable) {
  struct Transponder {
    int index;
    std::uint32_t megahertz;
    std::uint32_t streamId;
    const char* channel;
  };
  // For row 0, 11996 << 16 is 786169856, and OR-ing in 0x40F1 (16625) gives 786186481, the third
  // number of the NHK BS1 preset.
  const Transponder table[] = {
      {0, 11996, 0x40F1, "101"}, {1, 11996, 0x40F1, "102"},  {2, 11996, 0x40F2, "103"},
      {3, 11958, 0x40D0, "141"}, {4, 11727, 0x4010, "151"},  {5, 11727, 0x4011, "161"},
      {6, 11766, 0x4031, "171"}, {7, 11958, 0x40D1, "181"},  {8, 11766, 0x4030, "191"},
      {9, 11880, 0x4091, "200"}, {10, 11880, 0x4090, "211"}, {11, 11880, 0x4092, "222"},
  };

  FakeStore store;
  FakeSettingsFile file(store);
  WriteBsChannelPresets(file);

  for (const Transponder& row : table) {
    SCOPED_TRACE(KeyName(row.index));
    const std::vector<std::u16string> fields =
        Fields(store.values.at({u"Channel_B", Key(row.index)}));
    // Eight numbers and the name make nine fields.
    ASSERT_EQ(fields.size(), 9u);
    const std::string channel(row.channel);
    EXPECT_EQ(fields[0], u"1");
    EXPECT_EQ(fields[1], std::u16string(channel.begin(), channel.end()));
    EXPECT_EQ(fields[2], Decimal(row.megahertz << 16 | row.streamId));
    EXPECT_EQ(fields[3], fields[1]);
    // Fields 4 to 7 must be zeros; the name in the last field is checked elsewhere against
    // kPresets.
    EXPECT_THAT(std::vector(fields.begin() + 4, fields.end() - 1),
                ElementsAreArray({u"0", u"0", u"0", u"0"}));
  }
}

}  // namespace
