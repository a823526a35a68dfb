#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextEncoding.h"

// The line grammar of a settings file, as the Windows profile routines read it: where lines end,
// what a header, a key and a value are, which blanks are trimmed and how names compare. Everything
// works on encoded bytes, so that only what a lookup needs is ever decoded, and on whole code
// units: a UTF-16LE text given here has an even size (a half unit at the end of a file is kept out
// of the text by IniDocument).

// Bytes per code unit: two in UTF-16LE, one otherwise.
std::size_t UnitSize(TextEncoding encoding);

// The ending of every line the engine writes: CR LF.
std::string_view LineBreak(TextEncoding encoding);

bool EndsWithLineBreak(std::string_view text, TextEncoding encoding);

// A line within a text.
struct LineBounds {
  std::size_t contentEnd;  // where the line ending starts
  std::size_t end;         // where the next line starts
};

// Lines end at a line feed, at a carriage return, or at both together (CR LF is one ending).
// Neither is ever part of another character in these encodings, so no decoding is needed to find
// them.
LineBounds FindLineEnd(std::string_view text, std::size_t begin, TextEncoding encoding);

// The first "[" unit at or after begin, or text.size(). In UTF-16LE a unit starts at an even
// offset. In code page 932 the "[" found may be a trail byte: BlankLineStart tells.
std::size_t FindBracket(std::string_view text, std::size_t begin, TextEncoding encoding);

// A header is a line whose first unit other than a blank (space, tab, vertical tab) is "[".
// ParseLine reads a line forwards; a scan that jumps from one "[" to the next asks BlankLineStart
// of each: the "[" opens a header when only blanks stand before it on its line.
//
// Where the line that position is on starts, if only blanks stand before position on it: just
// after the line break before those blanks, or 0 when they reach the start of text (the line may
// have started before it); nullopt when anything else stands before them. Blanks and line breaks
// are never part of another character in these encodings (a code page 932 trail byte is 0x40 or
// above), so this looks backwards unit by unit.
std::optional<std::size_t> BlankLineStart(std::string_view text, std::size_t position,
                                          TextEncoding encoding);

struct ParsedLine {
  enum class Kind { Other, Header, Key };
  Kind kind = Kind::Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // trimmed, one pair of outer quotes removed
};

// What a line holds; content is the line without its ending. Blanks around it, around names and
// around values are trimmed. A header's name ends at the first "]" or with the line. A line that
// starts with ";" is a comment, never found; any other line without "=" is a key whose value is
// empty.
ParsedLine ParseLine(std::string_view content, TextEncoding encoding);

// A first look at a header line for a lookup that passes many: whether the line, given from its
// "[" on (perhaps cut short), may name the section name. It compares the first letter of the
// line's name with name's, when both are ASCII; ParseLine and NameMatches decide.
bool HeaderMayName(std::string_view fromBracket, std::u16string_view name, TextEncoding encoding);

bool IsAscii(char16_t unit);

// Compares a name as it stands in the file with one the caller asks for. Names are nearly always
// ASCII, and those are compared without decoding anything.
bool NameMatches(std::string_view encodedName, std::u16string_view name, TextEncoding encoding);

// A name as the profile routines look it up or write it: without outer spaces (only spaces).
std::u16string_view NameAsLookedUp(std::u16string_view name);

// A name that the reader finds again as it is: no blank that reading would trim at either end,
// none of the forbidden characters (a line break, or what would end the name early).
bool IsStorableName(std::u16string_view name, std::u16string_view forbidden);

// A value is written as given, and reading trims and unquotes it as any other; only a line break
// cannot be stored, as it would end the line.
bool IsStorableValue(std::u16string_view value);
