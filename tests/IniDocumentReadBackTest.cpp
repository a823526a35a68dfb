// What is written reads back as written where a file could put it out of step: a UTF-16LE file
// that ends in half a unit, a value that ends in CR. Found by fuzzing (fuzz/IniDocumentFuzzer.cpp).
#include <gtest/gtest.h>

#include <string>

#include "DocumentSources.h"
#include "Utf16LeBytes.h"
#include "settings/IniDocument.h"

namespace {

using namespace std::string_literals;

// A UTF-16LE file with an odd byte count ends in half a unit. Lines added after it would start
// one byte out of step, and the file would read as other text from there on.
TEST(IniDocumentReadBackTest, NothingIsAddedAfterHalfAUnit) {
  const std::string file = "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1\r\n[T]\r\na=1") + "A";
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes bytes(file, backing);
    IniDocument document(bytes.source());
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
    const BackedBytes saved(document.Bytes(), backing);
    IniDocument reloaded(saved.source());
    EXPECT_EQ(reloaded.Read(u"New", u"k"), u"v");
    EXPECT_EQ(reloaded.Read(u"T", u"a"), u"2");
    EXPECT_EQ(reloaded.Read(u"S", u"n"), u"3");
  }
}

// Half a unit is no character: an odd last byte "=" makes no key. It once made the parser step
// past the end of the line and abort.
TEST(IniDocumentReadBackTest, HalfAUnitIsNoEqualsSign) {
  for (const Backing backing : kBackings) {
    SCOPED_TRACE(BackingName(backing));
    const BackedBytes file("\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=1\r\nn") + "=", backing);
    IniDocument document(file.source());
    EXPECT_EQ(document.Read(u"S", u"n"), u"");
    EXPECT_EQ(document.Read(u"S", u"k"), u"1");
    ASSERT_EQ(document.Write(u"S", u"k", u"2"), WriteResult::Written);
    EXPECT_EQ(document.Bytes(), "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=2\r\nn") + "=");
  }
}

// A value ending in CR, written over a line that ends in a lone LF, once read back without its CR.
// A CR ends a line wherever it stands, so a value holding one is refused and changes nothing.
TEST(IniDocumentReadBackTest, ValueWithCarriageReturnIsRefused) {
  for (const Backing backing : kBackings) {
    for (const std::string& file : {"[S]\nk=1\n"s, "[S]\r\nk=1\r\n"s, "[S]\nk=1"s, ""s}) {
      SCOPED_TRACE(BackingName(backing));
      const BackedBytes bytes(file, backing);
      IniDocument document(bytes.source());
      EXPECT_EQ(document.Write(u"S", u"k", u"a\r"), WriteResult::NotStorable);
      EXPECT_EQ(document.Write(u"S", u"new", u"\r"), WriteResult::NotStorable);
      EXPECT_EQ(document.Bytes(), file);
    }
  }
}

}  // namespace
