#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DocumentSources.h"
#include "Utf16LeBytes.h"
#include "settings/IniDocument.h"
#include "settings/TextEncoding.h"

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
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes file(GetParam().file, backing);
    IniDocument document(file.source());
    EXPECT_EQ(document.Read(GetParam().section, GetParam().key), GetParam().value);
    EXPECT_EQ(document.Bytes(), GetParam().file) << "a read changed the file";
  }
}

const ReadCase kReadCases[] = {
    {"Plain", "[Channel]\r\nEntry00=abc\r\n", u"Channel", u"Entry00", u"abc"},
    {"CaseOfNames", "[cHANNEL]\r\nentry00=abc\r\n", u"Channel", u"ENTRY00", u"abc"},
    {"SpacesAndTabsTrimmed", " \t[ Channel\t] \r\n \tEntry00 \t= \t a b \t\r\n", u"Channel",
     u"Entry00", u"a b"},
    {"DoubleQuotesTaken", "[S]\r\nk=  \" a \"  \r\n", u"S", u"k", u" a "},
    {"SingleQuotesTaken", "[S]\r\nk='a'\r\n", u"S", u"k", u"a"},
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
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes file(GetParam().file, backing);
    IniDocument document(file.source());
    for (const Write& write : GetParam().writes) {
      ASSERT_EQ(document.Write(write.section, write.key, write.value), WriteResult::Written);
    }
    EXPECT_EQ(document.Bytes(), GetParam().expected);
    for (const Write& write : GetParam().writes) {
      EXPECT_EQ(document.Read(write.section, write.key), write.value);
    }
    // What was written is found again when the saved bytes are loaded.
    const BackedBytes saved(document.Bytes(), backing);
    IniDocument reloaded(saved.source());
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
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys are found again after lines were added and rewritten (keeping the file's spelling),
// whatever their case, and names beyond ASCII (名, 名前) are told apart from each other and from
// ASCII ones.
TEST(IniDocumentTest, KeysAddedAndRewrittenAreFoundAgain) {
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes file("[S]\r\na=1\r\n\x96\xBC=x\r\n; end\r\n[T]\r\n", backing);
    IniDocument document(file.source());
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
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes file("[Channel]\r\nEntry00=" + name + "\r\n", backing);
    IniDocument document(file.source());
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
  for (const Backing backing : kBackings) {
    for (const Write& write : refused) {
      const BackedBytes bytes(file, backing);
      IniDocument document(bytes.source());
      EXPECT_EQ(document.Write(write.section, write.key, write.value), WriteResult::NotStorable);
      EXPECT_EQ(document.Bytes(), file) << BackingName(backing);
    }
  }
}

// A lookup reads the file a window at a time: a header is found, and a line that only looks like
// one is not, wherever the window boundary falls in it or in the line before.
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
      // The "[" of the line lands from a dozen characters before the window's end to just after.
      for (int shift = -12; shift <= 4; ++shift) {
        SCOPED_TRACE(testing::Message() << "unit " << unit << ", line " << ToUtf8(line)
                                        << ", \"[\" at window end + " << shift);
        const std::u16string_view head = u"[Other]\r\nKey=other\r\n;";
        const std::size_t bracketAt = IniDocument::kScanWindow / unit + shift;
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

        for (const Backing backing : kBackings) {
          const BackedBytes file(byteOrderMark + *bytes, backing);
          IniDocument document(file.source());
          EXPECT_EQ(document.Read(section, u"Key"), isHeader ? u"found" : u"")
              << BackingName(backing);
        }
      }
    }
  }
}

}  // namespace
