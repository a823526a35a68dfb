// The encodings alone: telling a file's encoding, bytes to text and back in code page 932 and
// UTF-16LE, stepping over characters, and UTF-8 at the edges (the terminal, paths). How a document
// reads and writes them is in IniDocumentTest.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/TextEncoding.h"

namespace {

using namespace std::string_literals;

const char* Name(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le ? "Utf16Le" : "Cp932";
}

// Any bytes come back as they were: from a code page 932 file, and from a path in UTF-8.
void ExpectRoundTrip(const std::string& bytes) {
  const std::optional<std::string> encoded =
      Encode(Decode(bytes, TextEncoding::Cp932), TextEncoding::Cp932);
  ASSERT_TRUE(encoded.has_value()) << "Cp932 refused " << testing::PrintToString(bytes);
  ASSERT_EQ(*encoded, bytes) << "Cp932";
  ASSERT_EQ(ToUtf8(FromUtf8(bytes)), bytes) << "UTF-8";
}

TEST(TextEncodingTest, DetectsEncodingFromByteOrderMark) {
  const struct {
    std::string bytes;
    TextEncoding encoding;
    std::size_t markSize;
  } cases[] = {
      {"\xFF\xFE[\0"s, TextEncoding::Utf16Le, 2},
      {"\xEF\xBB\xBF[a]", TextEncoding::Cp932, 0},  // Windows does not know a UTF-8 mark
      {"[a]", TextEncoding::Cp932, 0},
      {"", TextEncoding::Cp932, 0},
      {"\xFE\xFF\0[", TextEncoding::Cp932, 0},  // big-endian mark: not ours
      {"\xEF\xBB", TextEncoding::Cp932, 0},     // cut-off UTF-8 mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DetectedEncoding detected = DetectEncoding(c.bytes);
    EXPECT_EQ(detected.encoding, c.encoding);
    EXPECT_EQ(detected.byteOrderMarkSize, c.markSize);
  }
}

TEST(TextEncodingTest, DecodesCp932AndEscapesWhatWouldNotWriteBack) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"a\\~", u"a\\~"},  // backslash and tilde stay ASCII
      {"\x81\x60", u"\uFF5E"},
      {"\x95\x5C]", u"\u8868]"},      // trail byte 0x5C
      {"\xB1\xDF", u"\uFF71\uFF9F"},  // half-width katakana
      {"\xF0\x40", u"\uE000"},        // user-defined area
      {"\xED\x40", u"\xDCED\xDC40"},  // reads as U+7E8A, which writes as 0xFA5C
      {"\x87\x90", u"\xDC87\xDC90"},  // reads as U+2252, which writes as 0x81E0
      {"\x85\x40", u"\xDC85\xDC40"},  // unassigned
      {"a\x81", u"a\xDC81"},          // lead byte at the end
      {"\x81 ", u"\xDC81 "},          // lead byte without a trail byte
      {"\x81\x7F", u"\xDC81\x7F"},
      {"\x80\xA0\xFF", u"\xDC80\xDCA0\xDCFF"},
      // The two ends of the second lead-byte range, 0xE0 to 0xFC.
      {"\xE0\x40", u"\u6F3E"},
      {"\xFC\x4B", u"\u9ED1"},
      {"\xDF\x40", u"\uFF9F@"},  // just below it: half-width katakana, then "@"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(c.bytes, TextEncoding::Cp932), c.text);
    EXPECT_EQ(Encode(c.text, TextEncoding::Cp932), c.bytes);
  }
}

TEST(TextEncodingTest, DecodesUtf8AndEscapesEachByteOfInvalidSequences) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xC2\x80", u"\u0080"},  // the ends of the two-byte forms
      {"\xDF\xBF", u"\u07FF"},
      {"\xC1\xBF", u"\xDCC1\xDCBF"},  // overlong: U+007F
      {"\xE0\xA0\x80", u"\u0800"},    // the first three-byte form: its lead byte is E0
      {"\xE8\xA1\xA8", u"\u8868"},
      {"\xF0\x90\x80\x80", u"\U00010000"},  // the first past 16 bits: D800 DC00
      {"\xF0\xA0\x80\x80", u"\U00020000"},  // its low surrogate DC00 too: D840 DC00
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\x80", u"\xDCC0\xDC80"},            // overlong NUL
      {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},  // overlong three-byte form
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},  // encoded surrogate
      {"\xE8\xA1"
       "A",
       u"\xDCE8\xDCA1"
       "A"},                                              // cut short, resumes at "A"
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
      {"\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
      {"\xA9\xC3\xA9", u"\xDCA9\u00E9"},  // stray continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(FromUtf8(c.bytes), c.text);
    EXPECT_EQ(ToUtf8(c.text), c.bytes);
  }
}

TEST(TextEncodingTest, EveryOneAndTwoByteStringRoundTrips) {
  for (int first = 0; first < 256; ++first) {
    ExpectRoundTrip(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      ExpectRoundTrip(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
}

TEST(TextEncodingTest, RandomByteStringsRoundTrip) {
  // Pieces that form characters in one encoding or the other, mixed with arbitrary bytes, so that
  // valid and invalid sequences meet at every boundary.
  const std::vector<std::string> pieces = {
      "\x95\x5C", "\x81\x60", "\xED\x40",     "\x81", "\xB1", "\xC3\xA9", "\xE8\xA1", "\xA8",
      "\xF0\x9F", "\x98\x80", "\xED\xA0\x80", "\\",   "]",    "=",        "\r\n",
  };
  std::mt19937 random(932);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<std::size_t> anyPiece(0, pieces.size());  // last: a random byte
  for (int i = 0; i < 3000; ++i) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) {
      const std::size_t piece = anyPiece(random);
      bytes += piece < pieces.size() ? pieces[piece]
                                     : std::string(1, static_cast<char>(anyByte(random)));
    }
    ExpectRoundTrip(bytes);
  }
}

TEST(TextEncodingTest, EncodesCharactersThatReadBackUnchanged) {
  const struct {
    std::u16string text;
    TextEncoding encoding;
    std::string bytes;
  } cases[] = {
      {u"[\u8868]", TextEncoding::Cp932, "[\x95\x5C]"},
      {u"\u30C1\u30E3\u30F3\u30CD\u30EB", TextEncoding::Cp932,
       "\x83\x60\x83\x83\x83\x93\x83\x6C\x83\x8B"},
      {u"\uFF71", TextEncoding::Cp932, "\xB1"},
      {u"\u7E8A", TextEncoding::Cp932, "\xFA\x5C"},  // the code 0xED40 read as, written back
      {u"A\U0001F600", TextEncoding::Utf16Le, "A\0\x3D\xD8\x00\xDE"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.encoding) + testing::PrintToString(c.bytes));
    EXPECT_EQ(Encode(c.text, c.encoding), c.bytes);
  }
}

TEST(TextEncodingTest, RefusesCharactersThatWouldReadBackDifferently) {
  const struct {
    std::u16string text;
    TextEncoding encoding;
  } cases[] = {
      {u"\u00A5", TextEncoding::Cp932},      // best fit 0x5C reads back as a backslash
      {u"\u301C", TextEncoding::Cp932},      // best fit 0x8160 reads back as U+FF5E
      {u"\U0001F600", TextEncoding::Cp932},  // no such character
      {u"a\xD800", TextEncoding::Cp932},     // lone high surrogate
      {u"\xDC00", TextEncoding::Cp932},      // the escape of byte 0, which reads back as NUL
      {u"\xDC81"
       "A",
       TextEncoding::Cp932},  // escaped lead byte + "A" reads as one kanji
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.encoding) + testing::PrintToString(c.text));
    EXPECT_EQ(Encode(c.text, c.encoding), std::nullopt);
  }
}

TEST(TextEncodingTest, Utf16LeKeepsLoneSurrogatesAndDropsAnOddLastByte) {
  const std::string bytes = "A\0\x00\xD8\x41\xDC"s;  // "A", lone U+D800, U+DC41
  const std::u16string text = Decode(bytes, TextEncoding::Utf16Le);
  EXPECT_EQ(text, u"A\xD800\xDC41");
  EXPECT_EQ(Encode(text, TextEncoding::Utf16Le), bytes);

  EXPECT_EQ(Decode("A\0B"s, TextEncoding::Utf16Le), u"A");
}

TEST(TextEncodingTest, NextCharacterStepsOverWholeCharacters) {
  const struct {
    std::string bytes;
    std::size_t position;
    TextEncoding encoding;
    std::size_t next;
  } cases[] = {
      {"\x95\x5C]", 0, TextEncoding::Cp932, 2},  // 0x5C is a trail byte here
      {"\x95\x5C]", 2, TextEncoding::Cp932, 3},
      {"\x81 ", 0, TextEncoding::Cp932, 1},     // no trail byte follows
      {"a\x81", 1, TextEncoding::Cp932, 2},     // lead byte at the end
      {"\xB1\x5C", 0, TextEncoding::Cp932, 1},  // katakana is a single byte
      {"\xFD\x40", 0, TextEncoding::Cp932, 1},  // 0xFD is no lead byte
      {"\x81\xFD", 0, TextEncoding::Cp932, 1},  // nor a trail byte
      {"\xC3\xA9", 0, TextEncoding::Cp932, 1},  // half-width katakana, one byte each
      {"\xE0\x40", 0, TextEncoding::Cp932, 2},  // the ends of the second lead-byte range
      {"\xFC\x40", 0, TextEncoding::Cp932, 2},
      {"A\0B\0"s, 0, TextEncoding::Utf16Le, 2},
      {"A\0B"s, 2, TextEncoding::Utf16Le, 3},  // odd last byte: stops at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.encoding) + testing::PrintToString(c.bytes) + " at " +
                 std::to_string(c.position));
    EXPECT_EQ(NextCharacter(c.bytes, c.position, c.encoding), c.next);
  }
}

TEST(TextEncodingTest, ScanningForADelimiterSkipsTrailBytes) {
  // 0x955D is a kanji whose trail byte is "]"; the section name ends at the second "]".
  const std::string bytes = "[\x95\x5D]";
  std::size_t position = 1;
  while (position < bytes.size() && CodeUnitAt(bytes, position, TextEncoding::Cp932) != u']') {
    position = NextCharacter(bytes, position, TextEncoding::Cp932);
  }
  EXPECT_EQ(position, 3u);
}

TEST(TextEncodingTest, CodeUnitAtReadsBytesOrLittleEndianUnits) {
  const struct {
    std::string bytes;
    std::size_t position;
    TextEncoding encoding;
    char16_t unit;
  } cases[] = {
      {"\x95\x5C", 0, TextEncoding::Cp932, 0x95},  // not sign-extended
      {"\xC3\xA9", 1, TextEncoding::Cp932, 0xA9},
      {"A\0\x41\xD8"s, 2, TextEncoding::Utf16Le, 0xD841},
      {"A\0\xE9"s, 2, TextEncoding::Utf16Le, 0xE9},  // odd last byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.encoding) + testing::PrintToString(c.bytes));
    EXPECT_EQ(CodeUnitAt(c.bytes, c.position, c.encoding), c.unit);
  }
}

TEST(TextEncodingTest, ToUtf8GivesEscapedBytesBackAndReplacesOtherLoneSurrogates) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"/tmp/\u8868\U0001F600", "/tmp/\xE8\xA1\xA8\xF0\x9F\x98\x80"},
      {u"a\xDCFF\xDC80", "a\xFF\x80"},
      {u"a\xD800", "a\xEF\xBF\xBD"},
      {u"\xDC41", "\xEF\xBF\xBD"},  // FromUtf8 never escapes ASCII
      {u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"\xDCC3\xDCA9", "\xC3\xA9"},  // escaped bytes, given back even where they form a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ToUtf8(c.text), c.bytes);
  }
  const std::string path = "/home/\xFF\xC3(\xE8\xA1\xA8.ini";
  EXPECT_EQ(ToUtf8(FromUtf8(path)), path);
}

}  // namespace
