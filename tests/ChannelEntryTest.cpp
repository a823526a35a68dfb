#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <string_view>

#include "settings/ChannelEntry.h"

namespace {

// What the tool writes for an old entry: its three numbers, five zeros and its name.
std::u16string Migrate(std::u16string_view oldText) {
  const OldChannelEntry old = ParseOldChannelEntry(oldText);
  return FormatChannelEntry({old.Number1, old.Number2, old.Number3, 0, 0, 0, 0, 0, old.Name});
}

// In the texts below u"\\n" is the two-character separator; u"\n" is a real line feed.
struct MigrationCase {
  const char* name;
  std::u16string_view oldText;
  std::u16string_view newText;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MigrationCase& value, std::ostream* out) {
  *out << value.name;
}

class MigrationTest : public testing::TestWithParam<MigrationCase> {};

TEST_P(MigrationTest, WritesNewLayout) {
  EXPECT_EQ(Migrate(GetParam().oldText), GetParam().newText);
}

const MigrationCase kMigrationCases[] = {
    {"Plain", u"3\\n27\\n0\\nStation A", u"3\\n27\\n0\\n0\\n0\\n0\\n0\\n0\\nStation A"},

    // White space before a number, including after a separator.
    {"WhiteSpaceKinds", u"\t1\\n\u00A02\\n\u3000\u2028 3\\nA",
     u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"EveryWhiteSpace",
     u"\t\n\v\f\r \u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u30005\\n6\\n7\\nA",
     u"5\\n6\\n7\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"NextLineIsNoSpace", u"1\\n\u00852\\n3\\nA", u"1\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"ByteOrderMarkIsNoSpace", u"\uFEFF1\\n2\\n3\\nA", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"ZeroWidthSpaceIsNoSpace", u"1\\n2\\n\u200B3\\nA", u"1\\n2\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"ControlBelowTabIsNoSpace", u"\u00081\\n2\\n3\\nA", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},

    // Signs, zeros and wrap-around.
    {"PlusAndLeadingZeros", u"+0003\\n-000\\n007\\nA", u"3\\n0\\n7\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"Negative", u"-5\\n-2147483648\\n-1\\nA", u"-5\\n-2147483648\\n-1\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"SignThenSpaceStops", u"7\\n- 5\\n1\\nA", u"7\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"TwoSignsStop", u"+-5\\n1\\n1\\nA", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"LoneSignStops", u"-\\n1\\n1\\nA", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"WrapsModulo2To32", u"4294967295\\n2147483648\\n4294967296\\nA",
     u"-1\\n-2147483648\\n0\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"NegativeWraps", u"-4294967295\\n-2147483649\\n0\\nA",
     u"1\\n2147483647\\n0\\n0\\n0\\n0\\n0\\n0\\nA"},
    // 10^20 - 1 modulo 2^32; a reader that clamps would give -1 here.
    {"LongDigitRunWraps", u"99999999999999999999\\n-12345678901234567890\\n0\\nA",
     u"1661992959\\n350287150\\n0\\n0\\n0\\n0\\n0\\n0\\nA"},
    {"FullWidthDigitStops", u"\uFF11\\n2\\n3\\nA", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"FullWidthDigitEndsNumber", u"1\uFF12\\n3\\n4\\nA", u"1\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},

    // The separator must follow the number exactly.
    {"SpaceBeforeSeparatorStops", u"1 \\n2\\n3\\nA", u"1\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"LineFeedIsNoSeparator", u"1\n2\n3\nA", u"1\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"CapitalNIsNoSeparator", u"1\\N2\\n3\\nA", u"1\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"HalfSeparatorStops", u"1\\n2\\", u"1\\n2\\n0\\n0\\n0\\n0\\n0\\n0\\n"},

    // The name is everything after the third separator up to a line feed.
    {"NameKeepsLeadingSpaces", u"1\\n2\\n3\\n  Station ",
     u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n  Station "},
    {"NameWithBackslashes", u"1\\n2\\n3\\nC:\\Tv\\", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nC:\\Tv\\"},
    {"NameWithSeparators", u"1\\n2\\n3\\nA\\nB\\n", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA\\nB\\n"},
    {"NameOfDigits", u"1\\n2\\n3\\n-42", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n-42"},
    {"NewLayoutInput", u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nStation B",
     u"1\\n101\\n786186481\\n0\\n0\\n0\\n0\\n0\\n101\\n0\\n0\\n0\\n0\\nStation B"},
    {"LineFeedEndsName", u"1\\n2\\n3\\nFirst\nSecond", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nFirst"},
    {"CarriageReturnAndTabKept", u"1\\n2\\n3\\n\tA\rB\r",
     u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n\tA\rB\r"},
    {"NonAsciiName", u"1\\n2\\n3\\n\u65E5\u672C", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n\u65E5\u672C"},
    {"EmptyName", u"1\\n2\\n3\\n", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n"},
    {"NameStartsWithLineFeed", u"1\\n2\\n3\\n\nA", u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n"},

    // Texts that stop early keep what they reached.
    {"TwoNumbers", u"9\\n8", u"9\\n8\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"TwoNumbersAndSeparator", u"9\\n8\\n", u"9\\n8\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
    {"NoNumber", u"abc", u"0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"},
};

INSTANTIATE_TEST_SUITE_P(ChannelEntry, MigrationTest, testing::ValuesIn(kMigrationCases),
                         [](const testing::TestParamInfo<MigrationCase>& info) {
                           return std::string(info.param.name);
                         });

// A stop keeps the fields already read, not only when they are formatted.
TEST(ParseOldChannelEntryTest, StopKeepsEarlierFields) {
  const OldChannelEntry expected{-3, 12, 0, u""};
  EXPECT_EQ(ParseOldChannelEntry(u" -3\\n12\\nX\\nName"), expected);
}

TEST(FormatChannelEntryTest, WritesExtremes) {
  const ChannelEntry entry{INT32_MIN, INT32_MAX, -1, 0, 10, 100, -10, 7, u"N"};
  EXPECT_EQ(FormatChannelEntry(entry),
            u"-2147483648\\n2147483647\\n-1\\n0\\n10\\n100\\n-10\\n7\\nN");
}

TEST(FormatChannelEntryTest, WritesRealEntry) {
  const ChannelEntry entry{1, 101, 786186481, 101, 0, 0, 0, 0, u"NHK BS1"};
  EXPECT_EQ(FormatChannelEntry(entry), u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1");
}

TEST(EntryKeyTest, PadsToTwoDigits) {
  EXPECT_EQ(EntryKey(0), u"Entry00");
  EXPECT_EQ(EntryKey(7), u"Entry07");
  EXPECT_EQ(EntryKey(11), u"Entry11");
  EXPECT_EQ(EntryKey(19), u"Entry19");
}

}  // namespace
