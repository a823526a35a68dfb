// How the Windows profile routines read and write settings files, as tests run on real Windows
// show it (the public reverse-engineering project WelliSolutions/IniFileFormatReverseEngineering:
// each case names the test of that project it comes from), run through our engine. Where those
// tests say nothing, the case follows Wine and says so; where we deliberately differ from
// Windows, the case says why.
//
// A case is a file, writes and reads. Reads are made on the document that was written and again
// on the saved bytes loaded anew, as the routines read the file again on every call. A name the
// routines would write but could not read back is refused by our engine, and the file stays as
// it was. Windows returns a default for what it does not find; our engine returns the empty text.
//
// A new rule shown by such evidence goes here, naming it. The engine's own cases (exact bytes,
// refusals, the half unit, the scan window, section sizes) are in IniDocumentTest.cpp; the built
// tool on whole hostile files in HostileFilesTest.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentSources.h"
#include "Utf16LeBytes.h"
#include "channels/BsChannelPresets.h"
#include "channels/ChannelOperations.h"
#include "settings/SettingsFile.h"
#include "settings/engine/IniDocument.h"

namespace {

using namespace std::string_literals;

// A write a case makes, in order, on the loaded document. stored is compared with whether the
// engine's Write returned WriteResult::Written. The recording file further down also fills this
// type for each write the tool makes, leaving stored at true.
struct Write {
  std::u16string section;
  std::u16string key;
  std::u16string value;
  bool stored = true;  // false: refused, as it could not be read back
};

// A read checked twice: on the document after the writes, and on a document loaded from its saved
// bytes. An empty value stands both for a missing key and for a key whose value is empty, as the
// engine returns empty text for both.
struct Read {
  std::u16string section;
  std::u16string key;
  std::u16string value;
};

// One parameter of the suite. name becomes the test's name, so it must be unique across reading
// and writing cases and hold only letters, digits and underscores.
struct WindowsCase {
  std::string name;
  // Only string literals are stored here, so the pointer stays valid for the whole run.
  const char* evidence;  // the project's test, or where the rule comes from otherwise
  std::string file;      // empty: no file, or an empty one
  std::vector<Write> writes;
  // Left unset, the bytes after the writes must equal file exactly. Reading cases and cases whose
  // writes are all refused depend on this.
  std::optional<std::string> bytes;  // the file afterwards, where the evidence shows it
  std::vector<Read> reads;
};

// gtest finds this by argument-dependent lookup in the same namespace. A failing parameter is then
// printed as its name and evidence rather than as raw bytes.
void PrintTo(const WindowsCase& value, std::ostream* out) {
  *out << value.name << " (" << value.evidence << ")";
}

// The names and values the project's tests use, shortened.
const std::string kFile = "[S]\r\nk=v\r\n[S2]\r\nk2=v2\r\n";

// Copies each char into a char16_t one by one. It matches the u"" literals only for the plain
// ASCII text the cases pass.
std::u16string Widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

// name is appended to test names, which cannot contain the whitespace character itself.
struct Blank {
  const char* name;
  char character;
};
// The whitespace that stays within a line; carriage return and line feed are left out because they
// would end it.
constexpr Blank kSpaceTabVerticalTab[] = {{"Space", ' '}, {"Tab", '\t'}, {"VerticalTab", '\v'}};
// Adds the two line-break characters for the cases where a break in that spot is harmless or must
// be refused.
constexpr Blank kWhitespace[] = {{"Space", ' '},
                                 {"Tab", '\t'},
                                 {"VerticalTab", '\v'},
                                 {"CarriageReturn", '\r'},
                                 {"LineFeed", '\n'}};

// Builds the cases that only read. Each leaves writes empty and bytes unset, so the test also
// demands that loading and reading give back the file's bytes unchanged. NoFile is the one case
// that sets bytes, to the empty text.
std::vector<WindowsCase> ReadingCases() {
  // The second read in several cases asks for a spelling that must fail. In
  // FirstOfDuplicateSections, n exists only under the second [S], and it reads empty: the later
  // section is skipped, not merged. In Utf8MarkBreaksTheFirstLine, the mark in front of [S] keeps
  // that line from being a header, so k is not found while S2 still reads.
  std::vector<WindowsCase> cases = {
      {"Plain",
       "Reading_Tests.Given_AnIniFileWithKnownContent_When_TheContentIsAccessed",
       kFile,
       {},
       {},
       {{u"S", u"k", u"v"}, {u"S2", u"k2", u"v2"}}},
      {"SectionAnyCase",
       "Casing_Tests.Given_AnSectionWithUpperCaseLetters",
       kFile,
       {},
       {},
       {{u"s", u"k", u"v"}, {u"s2", u"k2", u"v2"}}},
      {"KeyAnyCase",
       "Casing_Tests.Given_AnEntryWithUpperCaseLetter",
       "[S]\r\nKey=Value\r\n",
       {},
       {},
       {{u"S", u"key", u"Value"}, {u"S", u"KEY", u"Value"}}},
      {"FirstOfDuplicateKeys",
       "GetPrivateProfileString.md, lpKeyName: the first occurrence",
       "[S]\r\nk=1\r\nk2=2\r\nk=3\r\n",
       {},
       {},
       {{u"S", u"k", u"1"}}},
      {"FirstOfDuplicateSections",
       "GetPrivateProfileString.md, lpKeyName: second section ignored",
       "[S]\r\nk=1\r\n[S]\r\nk=2\r\nn=3\r\n",
       {},
       {},
       {{u"S", u"k", u"1"}, {u"S", u"n", u""}}},
      {"MissingKeyAndSection",
       "Reading_Tests.Given_AnIniFileWithKnownContent_When_ANonExisting*",
       kFile,
       {},
       {},
       {{u"S", u"NonExistingKey", u""}, {u"NonExistingSection", u"k", u""}}},
      {"NoFile",
       "Reading_Tests.Given_NoIniFile_When_TheContentIsAccessed",
       "",
       {},
       "",
       {{u"S", u"k", u""}}},
      {"SectionWithoutName",
       "EdgeCases_Tests.Given_ASectionWithNoName_When_UsingEmptyString",
       "[]\r\nk=v\r\n",
       {},
       {},
       {{u"", u"k", u"v"}}},
      {"KeysBeforeAnyHeaderBelongToNoSection",
       "SquareBracket_Tests.Given_AValueWithoutAnySection_When_WeTryToAccessIt",
       "k=v\r\n[S]\r\nk2=v2\r\n",
       {},
       {},
       {{u"", u"k", u""},
        {u" ", u"k", u""},
        {u"\0"s, u"k", u""},
        {u"\r", u"k", u""},
        {u"\n", u"k", u""},
        {u"\v", u"k", u""},
        {u"S", u"k2", u"v2"}}},
      {"OpeningBracketInSectionName",
       "SquareBracket_Tests.Given_ASectionNameWithOpeningBracket_When_TheValueIsAccessed",
       "[[sec]\r\nk=v\r\n",
       {},
       {},
       {{u"[sec", u"k", u"v"}}},
      {"SectionNameEndsAtFirstClosingBracket",
       "SquareBracket_Tests.Given_ASectionNameWithClosingBracket_When_TheContentIsAccessed",
       "[sec]whoops]\r\nk=v\r\n",
       {},
       {},
       {{u"sec", u"k", u"v"}, {u"sec]whoops", u"k", u""}}},
      {"SecondHeaderOnALineIsText",
       "Abuse_Tests.Given_ASectionNameWithAnotherSectionName_When_TheContentIsAccessed",
       "[sec][sec2]]\r\nk=v\r\n",
       {},
       {},
       {{u"sec", u"k", u"v"}, {u"sec2", u"k", u""}, {u"sec][sec2]", u"k", u""}}},
      {"KeyAfterHeaderOnItsLineIsIgnored",
       "SquareBracket_Tests.Given_KeyValueBehindClosingSquareBracket",
       "[S]k=v\r\n",
       {},
       {},
       {{u"S", u"k", u""}}},
      {"ClosingBracketNotNeeded",
       "SquareBracket_Tests.Given_ASectionNameWithMissingClosingBracket",
       "[S   \r\nk=v\r\n",
       {},
       {},
       {{u"S", u"k", u"v"}}},
      {"OpeningBracketNeeded",
       "SquareBracket_Tests.Given_ASectionNameWithMissingOpeningBracket",
       "S]\r\nk=v\r\n",
       {},
       {},
       {{u"S", u"k", u""}, {u"S]", u"k", u""}}},
      {"SectionParameterLosesSpaces",
       "WhiteSpace_Tests.Given_ASectionParameterWithSpace_When_TheValueIsRead",
       kFile,
       {},
       {},
       {{u" S ", u"k", u"v"}, {u"   S", u"k", u"v"}}},
      {"SectionParameterKeepsTabs",
       "WhiteSpace_Tests.Given_ASectionParameterWithTabs_When_TheValueIsRead",
       kFile,
       {},
       {},
       {{u"\tS", u"k", u""}, {u"\vS", u"k", u""}}},
      {"KeyParameterLosesSpaces",
       "WhiteSpace_Tests.Given_AnIniFileWrittenWithSpaces",
       kFile,
       {},
       {},
       {{u"S", u"  k  ", u"v"}}},
      {"KeyParameterKeepsOtherWhitespace",
       "WhiteSpace_Tests.Given_AKeyParameterWithWhitespaces_When_TheValueIsRead",
       kFile,
       {},
       {},
       {{u"S", u"k\t", u""}, {u"S", u"k\v", u""}, {u"S", u"k\r", u""}, {u"S", u"k\n", u""}}},
      {"DoubleQuotesTakenOffInsideSpacesKept",
       "Quotes_Tests.Given_AValueWithDoubleQuotationMarks",
       "[S]\r\nk=  \"   v   \"  \r\n",
       {},
       {},
       {{u"S", u"k", u"   v   "}}},
      {"SingleQuotesTakenOffInsideSpacesKept",
       "Quotes_Tests.Given_AValueWithSingleQuotationMarks",
       "[S]\r\nk=  '   v   '  \r\n",
       {},
       {},
       {{u"S", u"k", u"   v   "}}},
      {"DifferentQuotesKept",
       "Quotes_Tests.Given_AValueWithDifferentQuotes",
       "[S]\r\nk=  \"   v   '  \r\n",
       {},
       {},
       {{u"S", u"k", u"\"   v   '"}}},
      {"QuotesInWrongOrderKept",
       "Quotes_Tests.Given_AValueWithQuotesInWrongOrder",
       "[S]\r\nk=  '\"   v   '\"  \r\n",
       {},
       {},
       {{u"S", u"k", u"'\"   v   '\""}}},
      {"QuotesAroundKeyAreItsName",
       "Concept_Transfer_Tests.Given_AKeyWithQuotes",
       "[S]\r\n\"k\"=v\r\n'n'=w\r\n",
       {},
       {},
       {{u"S", u"\"k\"", u"v"}, {u"S", u"k", u""}, {u"S", u"'n'", u"w"}, {u"S", u"n", u""}}},
      {"QuotesAroundSectionAreItsName",
       "Concept_Transfer_Tests.Given_ASectionWithQuotes",
       "['S']\r\nk=v\r\n",
       {},
       {},
       {{u"'S'", u"k", u"v"}, {u"S", u"k", u""}}},
      {"SemicolonKeyIsAComment",
       "Semicolon_Tests.Given_AnIniFileWithSemicolonAtBeginOfKey_When_TheValueIsRead",
       "[S]\r\n;k=v\r\n",
       {},
       {},
       {{u"S", u";k", u""}, {u"S", u"k", u""}}},
      {"SemicolonInValueIsText",
       "Semicolon_Tests.Given_AnIniFileWrittenWithSemicolonInValue",
       "[S]\r\nk=;nocomment\r\n",
       {},
       {},
       {{u"S", u"k", u";nocomment"}}},
      {"HashIsNoComment",
       "Comments.md: #this is=not a comment, this is=#not a comment",
       "[S]\r\n#k=v\r\nk=#w\r\n",
       {},
       {},
       {{u"S", u"#k", u"v"}, {u"S", u"k", u"#w"}}},
      {"ValueKeepsItsCase",
       "GetPrivateProfileString.md, Remarks: returned with the file's case",
       "[S]\r\nk=VaLuE\r\n",
       {},
       {},
       {{u"S", u"K", u"VaLuE"}}},
      {"Utf8MarkBreaksTheFirstLine",
       "UTF8_Tests.Given_AFileWithUTF8BOM_When_ReadingTheContent",
       "\xEF\xBB\xBF" + kFile,
       {},
       {},
       {{u"S", u"k", u""}, {u"S2", u"k2", u"v2"}}},
      {"Utf8MarkFileIsAnsi",
       "GetPrivateProfileString.md, lpFileName: later lines read in ANSI (code page 932 here)",
       "\xEF\xBB\xBF\r\n[\x95\x5C]\r\nk=\x93\xFA\r\n",
       {},
       {},
       {{u"表", u"k", u"日"}}},
      {"Utf16LeMark",
       "UTF16LE_Tests.Given_AFileWithUTF16BOM_When_ReadingTheContent",
       "\xFF\xFE" + Utf16LeBytes(u"[S]\r\nk=日\r\n[S2]\r\nk2=v2\r\n"),
       {},
       {},
       {{u"S", u"k", u"日"}, {u"S2", u"k2", u"v2"}}},
      // Windows returns the length of a value of 65,536 characters or more modulo 65,536 (one
      // character here): a platform fault that our engine does not copy.
      {"LongValueReadWhole",
       "Limits_Tests.Given_AValueOfLength65537_When_AccessingIt",
       "[S]\r\nk=" + std::string(65537, 'x') + "\r\n",
       {},
       {},
       {{u"S", u"k", std::u16string(65537, u'x')}}},
      // Where the tests on Windows say nothing, Wine's behaviour.
      {"LoneCarriageReturnEndsALine",
       "Wine: a CR not followed by LF ends a line",
       "[S]\rk=v\r\n[T]\r\nk=w\r",
       {},
       {},
       {{u"S", u"k", u"v"}, {u"T", u"k", u"w"}}},
      {"LineWithoutEqualsIsAnEmptyKey",
       "Wine: a line without = is a key whose value is empty, and the first key wins",
       "[S]\r\nk\r\nk=v\r\n",
       {},
       {},
       {{u"S", u"k", u""}}},
  };
  // Puts one whitespace character in front of the first header. For carriage return and line feed,
  // this makes an empty first line, and [S] must still be found.
  for (const Blank& blank : kWhitespace) {
    // char + std::string picks the standard operator that prepends one character. "\r" + kFile
    // becomes "\r[S]\r\n…".
    cases.push_back({"WhitespaceBeforeBracketIgnored"s + blank.name,
                     "WhiteSpace_Tests.Given_ASectionNameWithWhitespacesBeforeTheBracket",
                     blank.character + kFile,
                     {},
                     {},
                     {{u"S", u"k", u"v"}}});
  }
  // Builds b as a std::string because "[" + blank.character would add the character's value to the
  // literal's pointer instead of joining text.
  for (const Blank& blank : kSpaceTabVerticalTab) {
    const std::string b(1, blank.character);
    cases.push_back({"BlanksInsideBracketsIgnored"s + blank.name,
                     "WhiteSpace_Tests.Given_ASectionNameWithWhitespacesWithinTheBracket",
                     "[" + b + "x" + b + "]\r\nk=v\r\n",
                     {},
                     {},
                     {{u"x", u"k", u"v"}}});
    // A blank on both sides of the key in the file, for example "\tk\t=v", still matches the plain
    // name k.
    cases.push_back({"BlanksAroundKeyStripped"s + blank.name,
                     "WhiteSpace_Tests.Given_AKeyWithSpacesBeforeAndAfter_When_TheValueIsRead",
                     "[S]\r\n" + b + "k" + b + "=v\r\n",
                     {},
                     {},
                     {{u"S", u"k", u"v"}}});
    // The value's blanks on both sides are trimmed on reading: "k=\vv\v" reads as "v".
    cases.push_back({"BlanksAroundValueStripped"s + blank.name,
                     "WhiteSpace_Tests.Given_AValueWithWhitespace_When_TheValueIsRead",
                     "[S]\r\nk=" + b + "v" + b + "\r\n",
                     {},
                     {},
                     {{u"S", u"k", u"v"}}});
    // A blank before the semicolon still makes the line a comment. None of the three spellings
    // asked for, including the one with the blank itself, finds a key.
    cases.push_back({"BlanksBeforeSemicolonStillAComment"s + blank.name,
                     "Semicolon_Tests.Given_AnIniFileWithSpacesBeforeTheSemicolon",
                     "[S]\r\n" + b + ";k=v\r\n",
                     {},
                     {},
                     {{u"S", u"k", u""}, {u"S", u";k", u""}, {u"S", Widen(b) + u";k", u""}}});
  }
  // Runs the four pairings of outer and inner quote marks. Only the outer pair is taken off, after
  // the two spaces outside it are trimmed.
  for (const char outer : {'\'', '"'}) {
    for (const char inner : {'\'', '"'}) {
      // The inner part is built first as a std::string so that adding the outer char joins text.
      // With outer '"' and inner '\'', the file holds k=  "'   v   '"  and the read gives '   v
      // ', inner quotes and spaces kept.
      const std::string quoted = outer + (inner + "   v   "s + inner) + outer;
      cases.push_back({"OnlyOuterQuotesTakenOff"s + (outer == '"' ? "Double" : "Single") +
                           (inner == '"' ? "Double" : "Single"),
                       "Quotes_Tests.Given_AValueWithQuotesInQuotes",
                       "[S]\r\nk=  " + quoted + "  \r\n",
                       {},
                       {},
                       {{u"S", u"k", Widen(inner + "   v   "s + inner)}}});
    }
  }
  // The cases are returned by value; AllCases joins them with the writing cases into one list.
  return cases;
}

// Builds the cases that write. Most give the expected bytes after the writes. Refused writes give
// the file back unchanged, and the cases with no Windows evidence are marked so in their evidence
// text.
std::vector<WindowsCase> WritingCases() {
  // Worked orders from the expected bytes. Keys are added after the section's last key, in writing
  // order. Each new ;-key lands after the keys but before earlier new ;-keys, so z, ;y, a, ;b, ;c
  // gives z, a, ;c, ;b, ;y. A ;-key never matches an existing line, so writing it twice adds two
  // lines. A key written without a final line break gets one, and its line keeps the file's
  // spelling of the name.
  std::vector<WindowsCase> cases = {
      {"NewFile",
       "Writing_Tests.Given_AnExistingEmptyFile_When_AValueIsWritten",
       "",
       {{u"S", u"k", u"v"}},
       "[S]\r\nk=v\r\n",
       {{u"S", u"k", u"v"}}},
      {"NamesLoseSpacesValueWrittenAsGiven",
       "WhiteSpace_Tests.Given_AnIniFileWrittenWithSpaces_When_TheContentIsWritten",
       "",
       {{u"   sec   ", u"  key  ", u" value "}},
       "[sec]\r\nkey= value \r\n",
       {{u"sec", u"key", u"value"}, {u"   sec   ", u"  key  ", u"value"}}},
      {"KeysInOrderOfWriting",
       "Writing_Tests.Given_AnEmptyIniFile_When_WritingKeys_Then_"
       "TheyAreWrittenInChronologicalOrder",
       "",
       {{u"S", u"z", u""}, {u"S", u"a", u""}, {u"S", u"y", u""}, {u"S", u"b", u""}},
       "[S]\r\nz=\r\na=\r\ny=\r\nb=\r\n",
       {}},
      {"ExistingKeysKeepTheirPlace",
       "Writing_Tests.Given_AnIniFileWithExistingKeys_When_WritingKeys",
       "[S]\r\nb=value\r\na=value\r\n",
       {{u"S", u"z", u""}, {u"S", u"b", u""}, {u"S", u"y", u""}, {u"S", u"a", u""}},
       "[S]\r\nb=\r\na=\r\nz=\r\ny=\r\n",
       {}},
      {"RewrittenKeyKeepsItsSpellingAndGetsALineEnding",
       "Casing_Tests.Given_AnExistingKey_When_WritingTheKeyWithUpperCase",
       "[S]\r\nkey=v",
       {{u"S", u"KEY", u"v2"}},
       "[S]\r\nkey=v2\r\n",
       {{u"S", u"Key", u"v2"}}},
      {"ExistingSectionKeepsItsSpelling",
       "Casing_Tests.Given_AnExistingSection_When_WritingTheSectionWithUpperCase",
       "[Sec]\r\nk=v",
       {{u"SEC", u"k", u"v2"}},
       "[Sec]\r\nk=v2\r\n",
       {}},
      {"ValueTakesTheNewCase",
       "Casing_Tests.Given_AnExistingValue_When_WritingTheValueWithUpperCase",
       "[S]\r\nk=value",
       {{u"S", u"k", u"VALUE"}},
       "[S]\r\nk=VALUE\r\n",
       {{u"S", u"k", u"VALUE"}}},
      {"SemicolonKeyWrittenAsAComment",
       "Semicolon_Tests.Given_AKeyParameterWithSemicolonAtBeginning_When_TheValueIsWritten",
       "",
       {{u"S", u";k", u"v"}},
       "[S]\r\n;k=v\r\n",
       {{u"S", u";k", u""}, {u"S", u"k", u""}}},
      {"CommentWrittenTwice",
       "Semicolon_Tests.Given_AnIniFile_When_ACommentIsWrittenTwice",
       "",
       {{u"S", u";k", u"v"}, {u"S", u";k", u"v"}},
       "[S]\r\n;k=v\r\n;k=v\r\n",
       {}},
      {"NewKeysGoBeforeNewComments",
       "Semicolon_Tests.Given_AnIniFile_When_ATwoCommentsAreWritten_Then_TheLatterOneIsFirst",
       "",
       {{u"S", u"z", u""},
        {u"S", u";y", u""},
        {u"S", u"a", u""},
        {u"S", u";b", u""},
        {u"S", u";c", u""}},
       "[S]\r\nz=\r\na=\r\n;c=\r\n;b=\r\n;y=\r\n",
       {}},
      {"ExistingCommentsKeptInOrder",
       "Semicolon_Tests.Given_AnIniFileWithExistingComments_When_Writing_Then_TheyAreKeptInOrder",
       ";comment0\r\n[S]\r\n;comment1\r\nb=value\r\n;comment2\r\na=value\r\n",
       {{u"S", u"z", u""},
        {u"S", u";x", u""},
        {u"S", u"y", u""},
        {u"S", u"a", u""},
        {u"S", u"b", u""}},
       ";comment0\r\n[S]\r\n;comment1\r\nb=\r\n;comment2\r\na=\r\nz=\r\ny=\r\n;x=\r\n",
       {}},
      {"SemicolonValueWritten",
       "Semicolon_Tests.Given_AValueParameterWithSemicolon_When_TheValueIsWritten",
       "",
       {{u"S", u"k", u";nocomment"}},
       "[S]\r\nk=;nocomment\r\n",
       {{u"S", u"k", u";nocomment"}}},
      {"SemicolonInsideKey",
       "Semicolon_Tests.Given_AKeyParameterWithSemicolon_When_TheValueIsWritten",
       "",
       {{u"S", u"key ;nocomment", u"v"}},
       "[S]\r\nkey ;nocomment=v\r\n",
       {{u"S", u"key ;nocomment", u"v"}}},
      {"SemicolonSection",
       "Semicolon_Tests.Given_AnIniFileWrittenWithSemicolonInSection",
       "",
       {{u";section", u"k", u"v"}},
       "[;section]\r\nk=v\r\n",
       {{u";section", u"k", u"v"}}},
      {"EmptyKeyWithSemicolonValue",
       "Semicolon_Tests.Given_AnIniFile_When_ACommentIsWrittenViaTheValueAndAnEmptyKey",
       "",
       {{u"S", u"", u";comment"}},
       "[S]\r\n=;comment\r\n",
       {{u"S", u"", u";comment"}}},
      {"EmptySectionName",
       "EdgeCases_Tests.Given_AnEmptySectionName_When_WritingAValue",
       "",
       {{u"", u"k", u"v"}},
       "[]\r\nk=v\r\n",
       {{u"", u"k", u"v"}}},
      {"OpeningBracketInSectionNameWritten",
       "SquareBracket_Tests.Given_ASectionNameWithOpeningBracket_When_TheValueIsAccessed",
       "",
       {{u"[sec", u"k", u"v"}},
       "[[sec]\r\nk=v\r\n",
       {{u"[sec", u"k", u"v"}}},
      {"SectionNameOfOtherCharacters",
       "Writing_Tests.Given_ASectionNameNotOnlyLetters_When_WritingTheSection (without its "
       "trailing tab and vertical tab, refused below)",
       "",
       {{u"1234567890!$%&/()=?*+#-_<>.,:;@~\"'|`\\ x", u"k", u"v"}},
       "[1234567890!$%&/()=?*+#-_<>.,:;@~\"'|`\\ x]\r\nk=v\r\n",
       {{u"1234567890!$%&/()=?*+#-_<>.,:;@~\"'|`\\ x", u"k", u"v"}}},
      {"KeyNameOfOtherCharacters",
       "Writing_Tests.Given_AKeyNameNotOnlyLetters_When_WritingTheSection (without its \"=\" and "
       "trailing blanks, refused below)",
       "",
       {{u"S", u"1234567890!$%&/()?*+#-_<>.,:;@~\"'|`\\ x", u"v"}},
       "[S]\r\n1234567890!$%&/()?*+#-_<>.,:;@~\"'|`\\ x=v\r\n",
       {{u"S", u"1234567890!$%&/()?*+#-_<>.,:;@~\"'|`\\ x", u"v"}}},
      {"Utf16LeMarkAloneGetsALineBreakFirst",
       "UTF16LE_Tests.Given_AFileWithUTF16Header_When_WritingToTheFile",
       "\xFF\xFE",
       {{u"§°´", u"k", u"v"}},
       "\xFF\xFE" + Utf16LeBytes(u"\r\n[§°´]\r\nk=v\r\n"),
       {{u"§°´", u"k", u"v"}}},
      {"Utf8MarkAloneIsAnsiText",
       "UTF8_Tests.Given_AFileWithUTF8BOM_When_WritingToTheFile",
       "\xEF\xBB\xBF",
       {{u"表示", u"k", u"日"}},
       "\xEF\xBB\xBF\r\n[\x95\x5C\x8E\xA6]\r\nk=\x93\xFA\r\n",
       {{u"表示", u"k", u"日"}}},
      // Where the tests on Windows say nothing, Wine's behaviour.
      {"LoneCarriageReturnsKept",
       "Wine: a CR not followed by LF ends a line",
       "[S]\rk=v\r[T]\rn=w\r",
       {{u"S", u"k", u"x"}, {u"T", u"m", u"y"}},
       "[S]\rk=x\r[T]\rn=w\rm=y\r\n",
       {{u"S", u"k", u"x"}, {u"T", u"n", u"w"}, {u"T", u"m", u"y"}}},
      {"HeaderAfterLoneCarriageReturn",
       "WhiteSpace_Tests.Given_ASectionNameWithWhitespacesBeforeTheBracket (\\r)",
       "\r[S]\r\nk=v\r\n",
       {{u"S", u"n", u"w"}},
       "\r[S]\r\nk=v\r\nn=w\r\n",
       {{u"S", u"k", u"v"}, {u"S", u"n", u"w"}}},
      {"VerticalTabInsideHeader",
       "WhiteSpace_Tests.Given_ASectionNameWithWhitespacesWithinTheBracket",
       "[\vS\v]\r\nk=v\r\n",
       {{u"S", u"k", u"w"}},
       "[\vS\v]\r\nk=w\r\n",
       {{u"S", u"k", u"w"}}},
      {"LineWithoutEqualsIsRewritten",
       "Wine: a write to a key rewrites its line without =",
       "[S]\r\n  k\r\nk=v\r\n",
       {{u"S", u"k", u"w"}},
       "[S]\r\nk=w\r\nk=v\r\n",
       {{u"S", u"k", u"w"}}},
      // Names Windows writes but cannot read back: our engine refuses them.
      {"ClosingBracketInSectionNameRefused",
       "SquareBracket_Tests.Given_ASectionNameWithClosingBracket_When_TheContentIsAccessed",
       kFile,
       {{u"sec]whoops", u"k", u"v", false}, {u"sec][sec2]", u"k", u"v", false}},
       kFile,
       {}},
      {"EqualsInKeyRefused",
       "Writing_Tests.Given_AKeyNameNotOnlyLetters_When_WritingTheSection",
       kFile,
       {{u"S", u"k=x", u"v", false}},
       kFile,
       {{u"S", u"k", u"v"}}},
      {"LineBreakInSectionNameRefused",
       "Abuse_Tests.Given_ASectionNameWithNewlineAndAnotherSectionName",
       kFile,
       {{u"sec]\r\n[sec2]", u"k", u"v", false}, {u"sec]\r\nkey=value", u"k", u"v", false}},
       kFile,
       {}},
  };
  // For each whitespace character, adds a value case and, except for the space, one refused case
  // for a section name and one for a key name.
  for (const Blank& blank : kWhitespace) {
    // All five characters are ASCII, so the cast keeps their values.
    const std::u16string b(1, static_cast<char16_t>(blank.character));
    // Carriage return and line feed inside a value would break its line in the file. Those writes
    // must be refused, leaving an empty file and an empty read.
    const bool isBlank = blank.character != '\r' && blank.character != '\n';
    // Windows writes a value as given; a line break in it would end the line, so we refuse it.
    cases.push_back({"ValueWrittenAsGiven"s + blank.name,
                     "WhiteSpace_Tests.Given_AValueParameterWithWhitespaces_When_TheValueIsWritten",
                     "",
                     {{u"S", u"k", b + u"value" + b, isBlank}},
                     isBlank ? "[S]\r\nk=" + std::string(1, blank.character) + "value" +
                                   std::string(1, blank.character) + "\r\n"
                             : "",
                     {{u"S", u"k", isBlank ? u"value" : u""}}});
    // Spaces are stripped from names when writing, which NamesLoseSpacesValueWrittenAsGiven
    // covers, so no refused name case is made for them.
    if (blank.character == ' ') {
      continue;
    }
    // Windows strips only spaces from names and writes other whitespace, which reading would
    // then trim from the file's name but not from the name asked for.
    cases.push_back(
        {"SectionNameWithOtherWhitespaceRefused"s + blank.name,
         "WhiteSpace_Tests.Given_ASectionParameterWithWhitespaces_When_TheSectionIsWritten",
         "",
         {{b + u"sec" + b, u"k", u"v", false}},
         "",
         {}});
    // The same rule for key names: "\tkey\t" would be written, then trimmed to key in the file but
    // not in the name asked for, so it could never be found again.
    cases.push_back({"KeyNameWithOtherWhitespaceRefused"s + blank.name,
                     "WhiteSpace_Tests.Given_AKeyParameterWithWhitespaces_When_TheValueIsWritten",
                     "",
                     {{u"S", b + u"key" + b, u"v", false}},
                     "",
                     {}});
  }
  return cases;
}

// Joins both lists into one suite, so names must not repeat between them: gtest fails the
// instantiation on duplicate parameter names.
std::vector<WindowsCase> AllCases() {
  std::vector<WindowsCase> cases = ReadingCases();
  // The vector returned by WritingCases lives until the loop ends, so its cases can be moved out
  // of it.
  for (WindowsCase& c : WritingCases()) {
    cases.push_back(std::move(c));
  }
  return cases;
}

// Holds no state; each case carries everything it needs in its parameter.
class WindowsProfileRulesTest : public testing::TestWithParam<WindowsCase> {};

// Runs each case once for each way of loading given in kReadings. Within one run, writes, the byte
// check and the reads share the same document.
TEST_P(WindowsProfileRulesTest, EngineDoesAsWindowsDoes) {
  const WindowsCase& c = GetParam();
  // The trace names the loading way, so a failure shows which one it happened under.
  for (const Reading reading : kReadings) {
    SCOPED_TRACE(ReadingName(reading));
    // The case's file becomes the starting bytes of the document the writes act on.
    const BackedBytes file(c.file, reading);
    IniDocument document = file.Document();
    // A write expected to be refused fails the case if the engine stores it, and a stored write
    // fails the case if it was expected to be refused. The message names the section and key in
    // UTF-8.
    for (const Write& write : c.writes) {
      EXPECT_EQ(document.Write(write.section, write.key, write.value) == WriteResult::Written,
                write.stored)
          << ToUtf8(write.section) << " / " << ToUtf8(write.key);
    }
    // Checked after all writes and before any read, so reads cannot hide a difference in the
    // bytes.
    EXPECT_EQ(document.Bytes(), c.bytes.value_or(c.file));
    // Loads the saved bytes anew in the same way, as the profile routines read the file again on
    // every call. A value held only in memory, or written in a form that parses differently, then
    // shows up as a mismatch.
    const BackedBytes saved(document.Bytes(), reading);
    IniDocument reloaded = saved.Document();
    // Each read is asked of both documents against the same expected value.
    for (const Read& read : c.reads) {
      EXPECT_EQ(document.Read(read.section, read.key), read.value) << ToUtf8(read.key);
      EXPECT_EQ(reloaded.Read(read.section, read.key), read.value) << ToUtf8(read.key);
    }
  }
}

// Each case's name becomes the test's name, so the loops give names such as
// BlanksAroundKeyStrippedTab.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsProfileRulesTest, testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// The tool's operations on our engine, noting every value they write.
class RecordingSettingsFile final : public SettingsFile {
 public:
  // Keeps a reference, so the document must outlive this object; the tests below keep both on the
  // stack of one test.
  explicit RecordingSettingsFile(IniDocument& document) : document_(document) {}

  // ::Write names the struct above. Inside this class the plain name Write means the member
  // function, and the global qualifier still reaches the unnamed namespace's members.
  std::vector<::Write> written;

  // Passes the read straight through, so the tool's code sees exactly what the engine returns.
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return document_.Read(section, key);
  }
  // Records the value before writing it, so the list holds every value the tool tried to write.
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    written.push_back({std::u16string(section), std::u16string(key), std::u16string(value)});
    // A failed ASSERT here returns only from this function; the test is marked failed and the
    // tool's code carries on.
    ASSERT_EQ(document_.Write(section, key, value), WriteResult::Written);
  }
  // Does nothing because the tests read the bytes from the document itself.
  void Save() override {}

 private:
  IniDocument& document_;
};

// Values are written as given, and reading trims blanks and takes off a pair of outer quotes.
// Every value the tool writes starts with a digit or a minus sign, or is empty, so it reads back
// exactly: no migrated entry and no preset begins with a blank or a quote.
TEST(ToolValuesTest, EveryMigratedEntryAndPresetReadsBackAsWritten) {
  // Old entries in many shapes: quoted with either mark, an empty quoted text, a lone trailing
  // quote, a line with no fields, too few fields, numbers out of range or with a sign, and a name
  // after a tab and a vertical tab. Whatever migration makes of them, each value it writes must
  // read back unchanged.
  const std::string oldList =
      "[Channel]\r\n"
      "Entry00=1\\n101\\n786186481\\n\x82\x6D\x82\x67\x82\x6A BS1\r\n"  // ＮＨＫ BS1
      "Entry01=-3\\n-27\\n-2147483648\\n\"quoted name\"\r\n"
      "Entry02='1\\n2\\n3\\n  spaced  name'\r\n"
      "Entry03=\"\\n\\n\\n\"\r\n"
      "Entry04=junk\r\n"
      "Entry05=9\\n8\r\n"
      "Entry06=  \"\"  \r\n"
      "Entry07=1\\n2\\n3\\n'\r\n"
      "Entry08=4294967296\\n-0\\n+5\\n\t\v name\r\n";
  // Built straight from the bytes, with no file behind it.
  IniDocument document(oldList);
  RecordingSettingsFile settings(document);
  // Migration runs first, then the presets are written through the same recorder, and both sets of
  // writes go to the one document.
  MigrateChannelList(settings);
  WriteBsChannelPresets(settings);
  // The count pins the number of writes: 20 for this list plus one for each preset. A change in
  // either shows up here before the read-back checks.
  ASSERT_EQ(settings.written.size(), 20 + kBsChannelPresets.size());

  // Loads the saved bytes anew, since reading in memory alone would not show how a rereading
  // routine sees them.
  IniDocument reloaded(document.Bytes());
  for (const Write& write : settings.written) {
    SCOPED_TRACE(ToUtf8(write.section + u"/" + write.key + u" = " + write.value));
    // A value that starts with a digit, a minus sign or nothing cannot begin with a blank or a
    // quote. That is what lets the read-back comparison below hold exactly.
    EXPECT_TRUE(write.value.empty() || write.value.front() == u'-' ||
                (write.value.front() >= u'0' && write.value.front() <= u'9'));
    EXPECT_EQ(reloaded.Read(write.section, write.key), write.value);
  }
}

// A name can end in blanks only when its old entry was quoted in the file. Written as given, it
// loses them when read, as it does on Windows, where the tool writes through the same routines.
TEST(ToolValuesTest, NameEndingInBlanksLosesThemAsOnWindows) {
  // The quotes around the old entry keep the trailing space and tab when the old list is read.
  IniDocument document(std::string("[Channel]\r\nEntry00=\"1\\n2\\n3\\nname \t\"\r\n"));
  RecordingSettingsFile settings(document);
  MigrateChannelList(settings);
  // The written value keeps the three given numbers, five zero fields added after them, and the
  // name with its trailing space and tab.
  EXPECT_EQ(settings.written.front().value, u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nname \t");
  // On rereading, the trailing space and tab are trimmed from the value, so the name comes back as
  // just name.
  EXPECT_EQ(IniDocument(document.Bytes()).Read(u"Channel_A", u"Entry00"),
            u"1\\n2\\n3\\n0\\n0\\n0\\n0\\n0\\nname");
}

}  // namespace
