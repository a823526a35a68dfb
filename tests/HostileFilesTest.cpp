// Settings files that no tool of ours wrote, run through both operations by the built tool. Each
// must end exactly as the read rules say (every line that no write touches keeps its bytes), and
// the tool must stay within a few times the file's size in memory. Big files are made here at run
// time; the end of every expected file, the BS presets, comes from the hand-written end-to-end
// fixtures.
//
// A case here runs the whole tool; a case of the engine alone goes in IniDocumentTest.cpp (its own
// mechanics) or WindowsProfileRulesTest.cpp (a rule of the profile routines, with its evidence).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ToolProcess.h"
#include "Utf16LeBytes.h"
#include "messages/FailureWords.h"
#include "messages/SystemErrorText.h"
#include "text/TextEncoding.h"

namespace {

using namespace tool_process;
using namespace std::string_literals;

const fs::path kFixtures = fs::path(TAVIMO_FIXTURES) / "end_to_end";

// What follows from a given point of a fixture to its end.
std::string FixtureFrom(const char* fixture, std::string_view from) {
  const std::string bytes = ReadBytes(kFixtures / fixture);
  const std::size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << fixture;
  return at == std::string::npos ? std::string() : bytes.substr(at);
}

std::u16string Widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// "Entry00" to "Entry19".
std::string EntryKey(int index) {
  return (index < 10 ? "Entry0" : "Entry") + std::to_string(index);
}

// [Channel_A] as the migration writes it when only the first entries of [Channel] hold text.
std::string MigratedSection(std::initializer_list<std::string_view> firstEntries) {
  std::string section = "[Channel_A]\r\n";
  int index = 0;
  for (std::string_view entry : firstEntries) {
    ((section += EntryKey(index++)) += "=").append(entry) += "\r\n";
  }
  for (; index < 20; ++index) {
    section += EntryKey(index) + "=\r\n";
  }
  return section;
}

std::string BsPresetsCp932() {
  return FixtureFrom("missing.yes-yes.ini", "[Channel_B]");
}
std::string BsPresetsUtf16Le() {
  return FixtureFrom("utf16le.yes-yes.ini", Utf16LeBytes(u"[Channel_B]"));
}

// Under AddressSanitizer (the tool is built with the tests) the peak is mostly the sanitizer's: its
// quarantine keeps freed memory, and the test's own freed memory stays resident in the child it
// forks. The release build measures the tool.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kToolMemoryIsMeasured = false;
#else
constexpr bool kToolMemoryIsMeasured = true;
#endif

struct HostileCase {
  const char* name;
  std::function<std::string()> file;
  // The file after both operations; the file itself when both must fail.
  std::function<std::string(const std::string& file)> expected;
  std::size_t failures;  // operations reported as failed
  // The most address space the tool may use, when it must run out of memory; 0 for no limit.
  long addressSpaceMegabytes = 0;
  // The cause line of each failure's message, after its mark, in the words of messages/.
  std::u16string cause = {};
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Repeated(std::size_t count, const std::function<std::string(std::size_t)>& part) {
  std::string text;
  for (std::size_t index = 0; index < count; ++index) {
    text += part(index);
  }
  return text;
}

const HostileCase kHostileCases[] = {
    {"NulBytes",
     [] { return "[Channel]\r\nEntry00=1\\n2\\n3\\nA\0B\r\n\0\0\0\r\nEntry01=\0\r\n"s; },
     [](const std::string& file) {
       return file +
              MigratedSection(
                  {"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA\0B"s, "0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"}) +
              BsPresetsCp932();
     },
     0},
    // A lone CR ends a line: the rewritten line keeps it, the added lines end in CR LF.
    {"LoneCarriageReturns",
     [] { return "[Channel]\rEntry00=1\\n2\\n3\\nA\r[Channel_A]\rEntry00=x\r"s; },
     [](const std::string& file) {
       std::string section = MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA"});
       section.replace(section.find("\r\n"), 2, "\r");
       section.replace(section.find("\r\n"), 2, "\r");
       return file.substr(0, file.find("[Channel_A]")) + section + BsPresetsCp932();
     },
     0},
    // An odd byte count leaves half a unit at the end: nothing can be added after it in step, so
    // both operations fail and change nothing. The half unit is "=", which is no "=".
    {"Utf16LeOddByteCount",
     [] {
       return "\xFF\xFE" + Utf16LeBytes(u"[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\nEntry01") + "=";
     },
     [](const std::string& file) { return file; }, 2, 0,
     std::u16string(kAfterHalfUnit) + std::u16string(kFileUnchanged)},
    {"Utf16LeUnpairedSurrogates",
     [] {
       return "\xFF\xFE" + Utf16LeBytes(
                               u"[Channel]\r\nEntry00=1\\n2\\n3\\n\xD800X\xDC00\r\n; "
                               u"\xDFFF\xD800\r\n");
     },
     [](const std::string& file) {
       std::u16string section = Widen(MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n"}));
       section.insert(section.find(u"\r\n", section.find(u"Entry00=")), u"\xD800X\xDC00");
       return file + Utf16LeBytes(section) + BsPresetsUtf16Le();
     },
     0},
    // Bytes that are not code page 932 (a lead byte before a space, bytes that never start a
    // character, a lead byte at the end of the file) travel into [Channel_A] unchanged.
    {"InvalidCodePage932",
     [] { return "[Channel]\r\nEntry00=1\\n2\\n3\\n\x81 \xFF\x80\xFD\r\n\xA0\x82\r\n\x82"s; },
     [](const std::string& file) {
       return file + "\r\n" +
              MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n\x81 \xFF\x80\xFD"}) +
              BsPresetsCp932();
     },
     0},
    // One line of 100 MB that no lookup reads.
    {"HundredMegabyteLine",
     [] {
       return "; " + std::string(100'000'000, 'x') + "\r\n[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n";
     },
     [](const std::string& file) {
       return file + MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA"}) + BsPresetsCp932();
     },
     0},
    // One value of 100 MB, which the migration reads and writes again.
    {"HundredMegabyteValue",
     [] { return "[Channel]\r\nEntry00=1\\n2\\n3\\n" + std::string(100'000'000, 'x'); },
     [](const std::string& file) {
       return file + "\r\n" +
              MigratedSection(
                  {"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n" + std::string(100'000'000, 'x')}) +
              BsPresetsCp932();
     },
     0},
    // A value of 20 MB: the section it is in, the value read, its migrated text and the line
    // written must fit in three times the saved file.
    {"TwentyMegabyteValue",
     [] { return "[Channel]\r\nEntry00=1\\n2\\n3\\n" + std::string(20'000'000, 'x') + "\r\n"; },
     [](const std::string& file) {
       return file +
              MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\n" + std::string(20'000'000, 'x')}) +
              BsPresetsCp932();
     },
     0},
    // Millions of blank lines in the section read and in the section written: a split section
    // costs its bytes, not a table entry for every line.
    {"MillionsOfBlankLines",
     [] {
       return "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n" +
              Repeated(5'000'000, [](std::size_t) { return "\r\n"s; }) +
              "[Channel_A]\r\nEntry00=old\r\n" + std::string(8'000'000, '\n');
     },
     [](const std::string& file) {
       return file.substr(0, file.find("[Channel_A]")) +
              MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA"}) +
              std::string(8'000'000, '\n') + BsPresetsCp932();
     },
     0},
    // Memory runs out while the migration reads its 64 MB entry: that operation fails, says so and
    // changes nothing; the second question is still asked, and its presets are written.
    {"MemoryRunsOut",
     [] { return "[Channel]\r\nEntry00=1\\n2\\n3\\n" + std::string(64'000'000, 'x') + "\r\n"; },
     [](const std::string& file) { return file + BsPresetsCp932(); }, 1, 48,
     std::u16string(kOutOfMemory) + std::u16string(kFileUnchanged)},
    // A header without "]" names the rest of its line.
    {"HeaderWithoutBracket",
     [] {
       return "[Channel\r\nEntry00=1\\n2\\n3\\nA\r\n[ Channel_A \r\nEntry00=old\r\n; end\r\n"s;
     },
     [](const std::string&) {
       std::string section = MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nA"});
       section.replace(0, section.find("\r\n"), "[ Channel_A ");
       return "[Channel\r\nEntry00=1\\n2\\n3\\nA\r\n" + section + "; end\r\n" + BsPresetsCp932();
     },
     0},
    // The first of thousands of sections of the same name wins, for reading and for writing; the
    // key rewritten keeps its spelling.
    {"ThousandsOfDuplicateSections",
     [] {
       return Repeated(5000,
                       [](std::size_t index) {
                         return "[Channel]\r\nEntry00=" + std::to_string(index + 1) +
                                "\\n2\\n3\\nN" + std::to_string(index + 1) + "\r\n";
                       }) +
              Repeated(5000, [](std::size_t index) {
                return "[CHANNEL_A]\r\nentry00=" + std::to_string(index) + "\r\n";
              });
     },
     [](const std::string& file) {
       std::string section = MigratedSection({"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nN1"});
       section.replace(0, section.find("\r\n"), "[CHANNEL_A]");
       section.replace(section.find("Entry00"), 7, "entry00");  // the file's spelling stays
       const std::size_t first = file.find("[CHANNEL_A]");
       const std::size_t second = file.find("[CHANNEL_A]", first + 1);
       return file.substr(0, first) + section + file.substr(second) + BsPresetsCp932();
     },
     0},
    // Only the first "=" ends a key; an "=" where a number should be stops the parse.
    {"EqualsInValues",
     [] {
       return "[Channel]\r\nEntry00=1\\n2\\n3\\na=b=c\r\nEntry01 = =5\\n6\\n7\\nx\r\n"
              "[Channel_A]\r\nEntry00==old=\r\n"s;
     },
     [](const std::string& file) {
       std::string section = MigratedSection(
           {"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\na=b=c", "0\\n0\\n0\\n0\\n0\\n0\\n0\\n0\\n"});
       return file.substr(0, file.find("[Channel_A]")) + section + BsPresetsCp932();
     },
     0},
};

class HostileFilesTest : public testing::TestWithParam<HostileCase> {
 protected:
  // The peak of a run on a small file: what the tool needs whatever the file.
  static long BaselineKilobytes() {
    static const long baseline = [] {
      ToolFolder tool;
      WriteBytes(tool.settings(), "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n");
      return tool.Run("y\ny\n").peakKilobytes;
    }();
    return baseline;
  }
};

TEST_P(HostileFilesTest, BothOperationsFollowTheReadRules) {
  const HostileCase& c = GetParam();
  ToolFolder tool;
  std::string file = c.file();
  WriteBytes(tool.settings(), file);
  // Made again after the run: the test's own memory must be small when the tool starts.
  const std::size_t fileSize = file.size();
  std::string().swap(file);

  std::vector<std::string> wrapper;
  if (c.addressSpaceMegabytes != 0) {
    wrapper = {"sh", "-c",
               "ulimit -v " + std::to_string(c.addressSpaceMegabytes * 1024) + " && exec \"$0\""};
  }
  const Ended ended = tool.Run("y\ny\n", wrapper);
  file = c.file();
  ASSERT_TRUE(WIFEXITED(ended.status)) << "the tool ended with status " << ended.status;
  EXPECT_EQ(WEXITSTATUS(ended.status), c.failures == 0 ? 0 : 1) << ended.err;
  EXPECT_EQ(Count(ended.err, tool.settings().string()), c.failures) << ended.err;
  if (c.failures != 0) {
    const std::string causeLine = ToUtf8(std::u16string(kCauseLabel) + c.cause);
    EXPECT_EQ(Count(ended.err, "\n" + causeLine + "\n"), c.failures) << ended.err;
  }

  // Compared whole, but reported briefly: these files can be hundreds of megabytes.
  const std::string after = ReadBytes(tool.settings());
  const std::string expected = c.expected(file);
  const auto mismatch = std::mismatch(after.begin(), after.end(), expected.begin(), expected.end());
  EXPECT_TRUE(after == expected) << "sizes " << after.size() << " and " << expected.size()
                                 << ", first difference at byte "
                                 << (mismatch.first - after.begin());
  EXPECT_EQ(Names(tool.app()), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));

  // Each operation loads the file once, edits it and saves it: at most three times the larger file,
  // over what a run on a small file takes (give or take a few megabytes of libraries loaded on
  // demand and of what the test held when it started the tool).
  const long fileKilobytes = static_cast<long>(std::max(fileSize, after.size()) / 1024);
  std::printf("%s: %zu bytes in, %zu out, peak %ld kB (small-file run: %ld kB)\n", c.name,
              file.size(), after.size(), ended.peakKilobytes, BaselineKilobytes());
  if (kToolMemoryIsMeasured) {
    EXPECT_LE(ended.peakKilobytes, BaselineKilobytes() + 8 * 1024 + 3 * fileKilobytes);
  }
}

// The cases this build runs: a small address space does not hold the sanitizer's own memory, so
// the cases that limit it are the release build's only (where they are not built, they are not
// listed, rather than listed and skipped).
std::vector<HostileCase> CasesOfThisBuild() {
  std::vector<HostileCase> cases;
  std::copy_if(
      std::begin(kHostileCases), std::end(kHostileCases), std::back_inserter(cases),
      [](const HostileCase& c) { return c.addressSpaceMegabytes == 0 || kToolMemoryIsMeasured; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileFilesTest, testing::ValuesIn(CasesOfThisBuild()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
