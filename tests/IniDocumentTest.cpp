// The engine's own cases, run on every way a document is read (DocumentSources.h): a file's bytes,
// the reads and writes made on it and the exact bytes that result; what is refused and leaves the
// file as it was; the half unit that ends a UTF-16LE file of an odd byte count; the scan window;
// the size of a section. A rule of the profile routines shown by outside evidence (a test on
// Windows, Wine) goes in WindowsProfileRulesTest.cpp instead; the built tool on whole hostile
// files, with its memory, in HostileFilesTest.cpp; the encodings alone in TextEncodingTest.cpp.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DocumentSources.h"
#include "FailureOf.h"
#include "Utf16LeBytes.h"
#include "settings/engine/IniDocument.h"
#include "settings/posix/DiskCalls_posix.h"
#include "text/TextEncoding.h"

namespace {

using namespace std::string_literals;

// UTF-16LE bytes with a byte-order mark.
std::string Utf16LeFile(std::u16string_view text) {
  return "\xFF\xFE" + Utf16LeBytes(text);
}

struct ReadCase {
  const char* name;
  std::string file;
  std::u16string_view section;
  std::u16string_view key;
  std::u16string_view value;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& value, std::ostream* out) {
  *out << value.name;
}

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsAsTheProfileRoutinesDo) {
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes file(GetParam().file, reading);
    IniDocument document = file.Document();
    EXPECT_EQ(document.Read(GetParam().section, GetParam().key), GetParam().value);
    EXPECT_EQ(document.Bytes(), GetParam().file) << "a read changed the file";
  }
}

// UTF-16LE units whose bytes are those of a delimiter, as Japanese names hold them:
// せ (5B 30), そ (5D 30), 「 (0C 30), 」 (0D 30), 《 (0A 30), 》 (0B 30), 〉 (09 30), 主 (3B 4E),
// 嬽 (3D 5B), 㵛 (5B 3D). Only whole units are delimiters.
const std::string kUtf16DelimiterBytes = Utf16LeFile(
    u"《前》=0\r\n[せ「S」そ]\r\n主=「名」\r\n嬽=《名》\r\n㵛=〈名〉\r\nk=x」\ry《\nz=」");

const ReadCase kReadCases[] = {
    {"Plain", "[Channel]\r\nEntry00=abc\r\n", u"Channel", u"Entry00", u"abc"},
    {"CaseOfNames", "[cHANNEL]\r\nentry00=abc\r\n", u"Channel", u"ENTRY00", u"abc"},
    {"SpacesAndTabsTrimmed", " \t[ Channel\t] \r\n \tEntry00 \t= \t a b \t\r\n", u"Channel",
     u"Entry00", u"a b"},
    {"DoubleQuotesTaken", "[S]\r\nk=  \" a \"  \r\n", u"S", u"k", u" a "},
    {"SingleQuotesTaken", "[S]\r\nk='a'\r\n", u"S", u"k", u"a"},
    {"TwoQuotesAreAnEmptyValue", "[S]\r\nk=\"\"\r\n", u"S", u"k", u""},
    {"OnlyOnePairTaken", "[S]\r\nk=\"\"a\"\"\r\n", u"S", u"k", u"\"a\""},
    {"MismatchedQuotesKept", "[S]\r\nk=\"a'\r\n", u"S", u"k", u"\"a'"},
    {"LoneQuoteKept", "[S]\r\nk=\"\r\n", u"S", u"k", u"\""},
    {"SemicolonAfterEqualsIsValue", "[S]\r\nk=a;b\r\n", u"S", u"k", u"a;b"},
    {"EqualsInValue", "[S]\r\nk=a=b\r\n", u"S", u"k", u"a=b"},
    {"LineWithoutEqualsIsAnEmptyKey", "[S]\r\nk\r\nk=2\r\n", u"S", u"k", u""},
    {"FirstKeyWins", "[S]\r\nk=1\r\nK=2\r\n", u"S", u"k", u"1"},
    {"FirstSectionWins", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", u"S", u"k", u"1"},
    {"KeyOnlyInLaterDuplicateSection", "[S]\r\na=1\r\n[s]\r\nk=2\r\n", u"S", u"k", u""},
    {"KeyInOtherSection", "[S]\r\na=1\r\n[T]\r\nk=2\r\n", u"S", u"k", u""},
    {"KeyBeforeAnySection", "k=1\r\n[S]\r\n", u"S", u"k", u""},
    {"MissingSection", "[T]\r\nk=1\r\n", u"S", u"k", u""},
    {"EmptyFile", "", u"S", u"k", u""},
    {"EmptyValue", "[S]\r\nk=\r\n", u"S", u"k", u""},
    {"TextAfterHeader", "[S] ; note\r\nk=1\r\n", u"S", u"k", u"1"},
    {"LineFeedEndings", "[S]\nk=1\n", u"S", u"k", u"1"},
    {"LastLineWithoutEnding", "[S]\r\nk=1", u"S", u"k", u"1"},
    {"SeparatorTextInValue", "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n", u"Channel", u"Entry00",
     u"1\\n2\\n3\\nA"},
    // Code page 932: 0x815D is U+2010 and its trail byte is "]"; 0x955C is U+8868 (trail 0x5C).
    {"Cp932TrailByteIsNoBracket", "[\x81\x5D]\r\nk=\x95\x5C\r\n", u"\u2010", u"k", u"\u8868"},
    {"Cp932TextDecoded", "[S]\r\nk=BS\x93\xFA\x83\x65\x83\x8C\r\n", u"S", u"k", u"BS日テレ"},
    // Windows does not know a UTF-8 mark: its bytes are code page 932 text on the first line.
    {"Utf8MarkBreaksFirstLine", "\xEF\xBB\xBF[S]\r\nk=1\r\n", u"S", u"k", u""},
    {"Utf8MarkFileIsCodePage932", "\xEF\xBB\xBF\r\n[S]\r\nk=\x93\xFA\r\n", u"S", u"k", u"日"},
    {"Utf16Le", Utf16LeFile(u"[S]\r\n k = '日テレ' \r\n"), u"S", u"k", u"日テレ"},
    // Units whose bytes are those of a delimiter (see kUtf16DelimiterBytes).
    {"Utf16SectionNameCarryingBracketAndBreakBytes", kUtf16DelimiterBytes, u"せ「S」そ", u"k",
     u"x」"},
    {"Utf16KeyCarryingSemicolonByteIsNoComment", kUtf16DelimiterBytes, u"せ「S」そ", u"主",
     u"「名」"},
    {"Utf16KeyCarryingEqualsByte", kUtf16DelimiterBytes, u"せ「S」そ", u"嬽", u"《名》"},
    {"Utf16KeyCarryingEqualsByteOutOfStep", kUtf16DelimiterBytes, u"せ「S」そ", u"㵛", u"〈名〉"},
    {"Utf16LastLineEndingInBreakByte", kUtf16DelimiterBytes, u"せ「S」そ", u"z", u"」"},
    {"Utf16BracketBytesBeforeBracketMakeNoHeader",
     Utf16LeFile(u"せ[S]\r\nk=1\r\n〉[S]\r\nk=2\r\n[S]\r\nk=3\r\n"), u"S", u"k", u"3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Write {
  std::u16string_view section;
  std::u16string_view key;
  std::u16string_view value;
};

struct WriteCase {
  const char* name;
  std::string file;
  std::vector<Write> writes;
  std::string expected;
};

void PrintTo(const WriteCase& value, std::ostream* out) {
  *out << value.name;
}

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheLinesWritten) {
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes file(GetParam().file, reading);
    IniDocument document = file.Document();
    for (const Write& write : GetParam().writes) {
      ASSERT_EQ(document.Write(write.section, write.key, write.value), WriteResult::Written);
    }
    EXPECT_EQ(document.Bytes(), GetParam().expected);
    for (const Write& write : GetParam().writes) {
      EXPECT_EQ(document.Read(write.section, write.key), write.value);
    }
    // What was written is found again when the saved bytes are loaded.
    const BackedBytes saved(document.Bytes(), reading);
    IniDocument reloaded = saved.Document();
    for (const Write& write : GetParam().writes) {
      EXPECT_EQ(reloaded.Read(write.section, write.key), write.value);
    }
  }
}

// A comment line holding an unpaired surrogate, which UTF-16 files can carry.
const std::u16string kLoneSurrogate = u"; "s + char16_t{0xD800};

const WriteCase kWriteCases[] = {
    {"ReplacesKeyLineOnly",
     "; comment\r\n[Channel_A]\r\n  entry00 = old \r\nEntry01=x\r\n\r\n[Z]\r\n",
     {{u"Channel_A", u"Entry00", u"new"}},
     "; comment\r\n[Channel_A]\r\nentry00=new\r\nEntry01=x\r\n\r\n[Z]\r\n"},
    {"KeepsLineFeedEnding", "[S]\nk=1\nz=2\n", {{u"S", u"k", u"9"}}, "[S]\nk=9\nz=2\n"},
    {"NewKeyAfterLastKey",
     "[S]\r\na=1\r\n; note\r\n\r\n[T]\r\n",
     {{u"S", u"b", u"2"}},
     "[S]\r\na=1\r\nb=2\r\n; note\r\n\r\n[T]\r\n"},
    {"NewKeyAfterHeader", "[S]\n; note\n[T]\n", {{u"S", u"k", u"v"}}, "[S]\nk=v\r\n; note\n[T]\n"},
    {"NewSectionAtEnd",
     "[S]\r\na=1\r\n",
     {{u"T", u"k", u"v"}, {u"T", u"l", u"w"}},
     "[S]\r\na=1\r\n[T]\r\nk=v\r\nl=w\r\n"},
    {"NewSectionAfterOpenLastLine",
     "[S]\r\na=1",
     {{u"T", u"k", u"v"}},
     "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
    {"NewKeyAfterOpenLastLine", "[S]\na=1", {{u"S", u"b", u"2"}}, "[S]\na=1\r\nb=2\r\n"},
    // The line break that closes the last line is written once, before the new key.
    {"NewKeyThenSectionAfterOpenLastLine",
     "[S]\na=1",
     {{u"S", u"b", u"2"}, {u"T", u"k", u"v"}},
     "[S]\na=1\r\nb=2\r\n[T]\r\nk=v\r\n"},
    {"NewFile",
     "",
     {{u"Channel_A", u"Entry00", u""}, {u"Channel_A", u"Entry01", u"x"}},
     "[Channel_A]\r\nEntry00=\r\nEntry01=x\r\n"},
    {"EmptyValueKeepsKey", "[S]\r\nk=1\r\n", {{u"S", u"k", u""}}, "[S]\r\nk=\r\n"},
    {"SameValueKeepsLine", "[S]\r\nk = 'v'\r\n", {{u"S", u"k", u"v"}}, "[S]\r\nk = 'v'\r\n"},
    {"FirstOfDuplicateSections",
     "[S]\r\na=1\r\n[S]\r\nk=2\r\n",
     {{u"S", u"k", u"3"}},
     "[S]\r\na=1\r\nk=3\r\n[S]\r\nk=2\r\n"},
    {"UntouchedBytesKept",
     "\x80\xFF\x81 junk\r\n[S]\r\nk=1\r\n\xED\x40=\x85\x40\n",
     {{u"S", u"k", u"2"}},
     "\x80\xFF\x81 junk\r\n[S]\r\nk=2\r\n\xED\x40=\x85\x40\n"},
    {"Cp932Written",
     "[S]\r\n",
     {{u"S", u"k", u"BS日テレ"}, {u"\u8868", u"k", u"\u2010"}},
     "[S]\r\nk=BS\x93\xFA\x83\x65\x83\x8C\r\n[\x95\x5C]\r\nk=\x81\x5D\r\n"},
    {"Utf8MarkFileWrittenInCodePage932",
     "\xEF\xBB\xBF[S]\nk=1\n",
     {{u"S", u"k", u"日"}, {u"T", u"k", u"x"}},
     "\xEF\xBB\xBF[S]\nk=1\n[S]\r\nk=\x93\xFA\r\n[T]\r\nk=x\r\n"},
    {"Utf16LeWritten",
     Utf16LeFile(kLoneSurrogate + u"\r\n[S]\nk=1\n"),
     {{u"S", u"k", u"日"}, {u"S", u"n", u"x"}, {u"T", u"k", u""}},
     Utf16LeFile(kLoneSurrogate + u"\r\n[S]\nk=日\nn=x\r\n[T]\r\nk=\r\n")},
    // Units whose bytes are those of a delimiter (see kUtf16DelimiterBytes); 」 (0D 30) ends
    // the last line, which has no line ending.
    {"Utf16UnitsCarryingDelimiterBytesWritten",
     Utf16LeFile(u"[せ「S」そ]\r\n主=「名」\r\n嬽=《名》\r\n㵛=〈名〉\rz=」"),
     {{u"せ「S」そ", u"嬽", u"〈新〉"},
      {u"せ「S」そ", u"主", u"x」"},
      {u"せ「S」そ", u"n", u"《》"}},
     Utf16LeFile(u"[せ「S」そ]\r\n主=x」\r\n嬽=〈新〉\r\n㵛=〈名〉\rz=」\r\nn=《》\r\n")},
    {"Utf16LastLineEndingInBreakByteRewritten",
     Utf16LeFile(u"[S]\r\nk=「名」"),
     {{u"S", u"k", u"《》"}},
     Utf16LeFile(u"[S]\r\nk=《》\r\n")},
    {"Utf16NewSectionAfterLastLineEndingInBreakByte",
     Utf16LeFile(u"[S]\r\nk=「名」"),
     {{u"T", u"k", u"v"}},
     Utf16LeFile(u"[S]\r\nk=「名」\r\n[T]\r\nk=v\r\n")},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys are found again after lines were added and rewritten (keeping the file's spelling),
// whatever their case, and names beyond ASCII (名, 名前) are told apart from each other and from
// ASCII ones.
TEST(IniDocumentTest, KeysAddedAndRewrittenAreFoundAgain) {
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes file("[S]\r\na=1\r\n\x96\xBC=x\r\n; end\r\n[T]\r\n", reading);
    IniDocument document = file.Document();
    const Write writes[] = {{u"S", u"b", u"1"}, {u"S", u"名", u"y"}, {u"S", u"c", u"2"},
                            {u"S", u"B", u"3"}, {u"S", u"A", u"9"},  {u"S", u"名前", u"z"},
                            {u"S", u"名", u"w"}};
    for (const Write& write : writes) {
      ASSERT_EQ(document.Write(write.section, write.key, write.value), WriteResult::Written);
    }
    EXPECT_EQ(document.Bytes(),
              "[S]\r\na=9\r\n\x96\xBC=w\r\nb=3\r\nc=2\r\n\x96\xBC\x91O=z\r\n; end\r\n[T]\r\n");
    EXPECT_EQ(document.Read(u"s", u"B"), u"3");
    EXPECT_EQ(document.Read(u"S", u"名前"), u"z");
  }
}

TEST(IniDocumentTest, ValueWithBytesOutsideCodePageIsWrittenBackAsItWas) {
  // 0xED40 decodes to a character whose own encoding is 0xFA5C; 0x8540 is unassigned; 0x80 alone.
  const std::string name = "\xED\x40\x85\x40\x80\x95\x5C";
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes file("[Channel]\r\nEntry00=" + name + "\r\n", reading);
    IniDocument document = file.Document();
    const std::u16string value = document.Read(u"Channel", u"Entry00");
    ASSERT_EQ(document.Write(u"Channel_A", u"Entry00", value), WriteResult::Written);
    EXPECT_EQ(document.Bytes(),
              "[Channel]\r\nEntry00=" + name + "\r\n[Channel_A]\r\nEntry00=" + name + "\r\n");
  }
}

TEST(IniDocumentTest, RefusesWhatCannotBeStoredAndChangesNothing) {
  const std::string file = "[S]\r\nk=1\r\n";
  const Write refused[] = {
      {u"S", u"k", u"a\nb"},  // a value is one line
      {u"S", u"k", u"a\rb"},  // a lone CR ends a line too
      {u"S", u"k=", u"v"},    // "=" would end the key early
      {u"S", u"\tk", u"v"},   // the file's tab is trimmed on reading, the name's is not
      {u"S", u"k\v", u"v"},   // so is a vertical tab
      {u"S", u"[k", u"v"},    // the line would be a header
      {u"S]", u"k", u"v"},    // "]" would end the section name early
      {u"\tS", u"k", u"v"},
      {u"S", u"k", u"\u00A5"},  // code page 932 has no character that reads back as U+00A5
      {u"S", u"k", u"\U0001F600"},
  };
  for (const Reading reading : kReadings) {
    for (const Write& write : refused) {
      const BackedBytes bytes(file, reading);
      IniDocument document = bytes.Document();
      EXPECT_EQ(document.Write(write.section, write.key, write.value), WriteResult::NotStorable);
      EXPECT_EQ(document.Bytes(), file) << ReadingName(reading);
    }
  }
}

// A lookup reads the file a window at a time: a header is found, and a line that only looks like
// one is not, wherever a window's edge falls in it or in the line before (the tool's window, and
// windows of a few bytes, whose edges fall everywhere).
TEST(IniDocumentTest, HeadersAreFoundWhereverTheScanWindowEnds) {
  const struct {
    std::u16string_view line;
    std::u16string_view section;
    bool isHeader;
  } cases[] = {
      {u"[Channel]", u"Channel", true},       {u" \t [Channel]", u"Channel", true},
      {u"[ channel\t]", u"Channel", true},    {u"[CHANNEL", u"Channel", true},
      {u"[チャンネル]", u"チャンネル", true}, {u"x[Channel]", u"Channel", false},
      {u"; [Channel]", u"Channel", false},    {u"[Channel_A]", u"Channel", false},
      {u"[Chan]nel", u"Channel", false},      {u"x [チャンネル]", u"チャンネル", false},
  };
  for (const TextEncoding encoding : {TextEncoding::Cp932, TextEncoding::Utf16Le}) {
    const std::size_t unit = encoding == TextEncoding::Utf16Le ? 2 : 1;
    const std::string byteOrderMark = unit == 2 ? "\xFF\xFE" : "";
    for (const auto& [line, section, isHeader] : cases) {
      // The "[" of the line lands from a dozen characters before a window's end to just after:
      // the tool's first window's end, or, for a window of a few bytes, one of its ends after 64
      // characters (every placement, as the shifts outnumber the window's bytes).
      for (int shift = -12; shift <= 4; ++shift) {
        for (const Reading reading : kReadings) {
          SCOPED_TRACE(testing::Message()
                       << "unit " << unit << ", line " << ToUtf8(line) << ", \"[\" at window end + "
                       << shift << ", " << ReadingName(reading));
          const std::u16string_view head = u"[Other]\r\nKey=other\r\n;";
          const std::size_t windowEnd =
              reading.scanWindow == IniDocument::kScanWindow ? IniDocument::kScanWindow / unit : 64;
          const std::size_t bracketAt = windowEnd + shift;
          const std::size_t fill = bracketAt - head.size() - 2 - line.find(u'[');
          std::u16string text(head);
          text += std::u16string(fill, u'-') + u"\r\n";
          text += line;
          text += u"\r\nKey=found\r\n[Other2]\r\nKey=other\r\n";
          const std::optional<std::string> bytes = Encode(text, encoding);
          ASSERT_TRUE(bytes.has_value());
          ASSERT_EQ(
              bytes->find(encoding == TextEncoding::Utf16Le ? "[\0"s : "["s, bracketAt * unit - 1),
              bracketAt * unit);

          const BackedBytes file(byteOrderMark + *bytes, reading);
          IniDocument document = file.Document();
          EXPECT_EQ(document.Read(section, u"Key"), isHeader ? u"found" : u"");
        }
      }
    }
  }
}

// A window of no bytes would never move on; an odd one would cut a UTF-16LE unit in two, and read
// the file out of step from there.
TEST(IniDocumentTest, ScanWindowIsAnEvenNumberOfBytes) {
  const std::string file = Utf16LeFile(u"[Other]\r\nk=0\r\n[S]\r\nk=1\r\n");
  for (const std::size_t window : {0, 1, 3, 7, 65537}) {
    EXPECT_THROW(IniDocument(ByteSource(file), window), std::invalid_argument) << window;
  }
  for (const std::size_t window : {2, 4, 8, 65536}) {
    EXPECT_EQ(IniDocument(ByteSource(file), window).Read(u"S", u"k"), u"1") << window;
  }
}

// What is written reads back as written where a file could put it out of step: a UTF-16LE file
// that ends in half a unit, a value that ends in CR. Found by fuzzing (fuzz/IniDocumentFuzzer.cpp).

// A UTF-16LE file with an odd byte count ends in half a unit. Lines added after it would start
// one byte out of step, and the file would read as other text from there on.
TEST(IniDocumentTest, NothingIsAddedAfterHalfAUnit) {
  const std::string file = "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1\r\n[T]\r\na=1") + "A";
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes bytes(file, reading);
    IniDocument document = bytes.Document();
    // A new section goes at the end; a new key of T after a=1, the last line.
    EXPECT_EQ(document.Write(u"New", u"k", u"v"), WriteResult::AfterHalfUnit);
    EXPECT_EQ(document.Write(u"T", u"b", u"v"), WriteResult::AfterHalfUnit);
    EXPECT_EQ(document.Bytes(), file);

    // Lines before it can still be replaced and added to.
    ASSERT_EQ(document.Write(u"S", u"k", u"2"), WriteResult::Written);
    ASSERT_EQ(document.Write(u"S", u"n", u"3"), WriteResult::Written);
    const std::string expected =
        "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=2\r\nn=3\r\n[T]\r\na=1") + "A";
    EXPECT_EQ(document.Bytes(), expected);

    // Once the last line is written over, the half unit is gone with it and lines may follow.
    ASSERT_EQ(document.Write(u"T", u"a", u"2"), WriteResult::Written);
    ASSERT_EQ(document.Write(u"New", u"k", u"v"), WriteResult::Written);
    const BackedBytes saved(document.Bytes(), reading);
    IniDocument reloaded = saved.Document();
    EXPECT_EQ(reloaded.Read(u"New", u"k"), u"v");
    EXPECT_EQ(reloaded.Read(u"T", u"a"), u"2");
    EXPECT_EQ(reloaded.Read(u"S", u"n"), u"3");
  }
}

// Half a unit is no character: an odd last byte "=" makes no key. It once made the parser step
// past the end of the line and abort.
TEST(IniDocumentTest, HalfAUnitIsNoEqualsSign) {
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes file("\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1\r\nn") + "=", reading);
    IniDocument document = file.Document();
    EXPECT_EQ(document.Read(u"S", u"n"), u"");
    EXPECT_EQ(document.Read(u"S", u"k"), u"1");
    ASSERT_EQ(document.Write(u"S", u"k", u"2"), WriteResult::Written);
    EXPECT_EQ(document.Bytes(), "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=2\r\nn") + "=");
  }
}

// A value ending in CR, written over a line that ends in a lone LF, once read back without its CR.
// A CR ends a line wherever it stands, so a value holding one is refused and changes nothing.
TEST(IniDocumentTest, ValueWithCarriageReturnIsRefused) {
  for (const Reading reading : kReadings) {
    for (const std::string& file : {"[S]\nk=1\n"s, "[S]\r\nk=1\r\n"s, "[S]\nk=1"s, ""s}) {
      SCOPED_TRACE(ReadingName(reading));
      const BackedBytes bytes(file, reading);
      IniDocument document = bytes.Document();
      EXPECT_EQ(document.Write(u"S", u"k", u"a\r"), WriteResult::NotStorable);
      EXPECT_EQ(document.Write(u"S", u"new", u"\r"), WriteResult::NotStorable);
      EXPECT_EQ(document.Bytes(), file);
    }
  }
}

// When the text ends in a line break, the half unit stands on a line of its own: new keys of the
// last section go before it, a new section (at the file's end) would follow it.
TEST(IniDocumentTest, HalfAUnitOnALineOfItsOwnStaysLast) {
  const std::string file = "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1\r\n") + "A";
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    const BackedBytes bytes(file, reading);
    IniDocument document = bytes.Document();
    EXPECT_EQ(document.Write(u"New", u"k", u"v"), WriteResult::AfterHalfUnit);
    ASSERT_EQ(document.Write(u"S", u"n", u"2"), WriteResult::Written);
    ASSERT_EQ(document.Write(u"S", u"k", u"3"), WriteResult::Written);
    EXPECT_EQ(document.Write(u"New", u"k", u"v"), WriteResult::AfterHalfUnit);
    EXPECT_EQ(document.Bytes(), "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=3\r\nn=2\r\n") + "A");
  }
}

// Key lines are noted by 32-bit offsets into their section: a section of 4 GiB or more fails the
// lookup as what it is, before any of it is read into memory. The file is sparse: its holes read
// as NUL bytes, which the scan passes.
TEST(IniDocumentTest, SectionOfFourGibibytesFailsAsSuch) {
  const int descriptor = ::memfd_create("settings", MFD_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const std::string head = "[Big]\r\nk=1\r\n";
  const std::string tail = "\r\n[Next]\r\nk=2\r\n";
  const std::uint64_t size = head.size() + (std::uint64_t{1} << 32) + tail.size();
  ASSERT_EQ(::pwrite(descriptor, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(descriptor, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
            static_cast<ssize_t>(tail.size()));
  IniDocument document(ByteSource::OfFile(descriptor, size, DiskCalls::Real()));
  const SettingsFailure failure = FailureOf([&] { document.Read(u"big", u"k"); });
  EXPECT_EQ(failure.kind, FailureKind::SectionTooLarge);
  EXPECT_EQ(failure.detail, u"[big]");
  ::close(descriptor);
}

}  // namespace
