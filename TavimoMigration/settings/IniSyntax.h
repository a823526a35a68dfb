#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/TextEncoding.h"

// The line grammar of a settings file, as the Windows profile routines read it: where lines end,
// what a header, a key and a value are, which blanks are trimmed and how names compare. Everything
// works on encoded bytes, so that only what a lookup needs is ever decoded.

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
// offset (after the two-byte mark); an odd last byte counts as a unit of its own.
std::size_t FindBracket(std::string_view text, std::size_t begin, TextEncoding encoding);

// Where the line holding position starts, when nothing but blanks (space, tab, vertical tab) comes
// before position on it; empty otherwise. A line starts after a line break or at the start of
// text. Neither a line break nor a blank is ever part of another character, so this can look
// backwards.
std::optional<std::size_t> StartOfBlankLead(std::string_view text, std::size_t position,
                                            TextEncoding encoding);

// Whether the "[" at bracket in window, a stretch of the text, can open a header of the name whose
// letters are given: only what the window shows rules it out, a character other than a blank
// before it on its line, or a letter after it that differs from the name's. Empty letters rule
// nothing out by name.
bool MayOpenHeaderOf(std::string_view window, std::size_t bracket, std::u16string_view letters,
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

bool IsAscii(char16_t unit);

// Compares a name as it stands in the file with one the caller asks for. Names are nearly always
// ASCII, and those are compared without decoding anything.
bool NameMatches(std::string_view encodedName, std::u16string_view name, TextEncoding encoding);

// A hash of an ASCII name with its letters folded to one case; nullopt for a name with any other
// character.
std::optional<std::uint64_t> FoldedAsciiHash(std::u16string_view name);
std::optional<std::uint64_t> FoldedAsciiHash(std::string_view encodedName, TextEncoding encoding);

// A name as the profile routines look it up or write it: without outer spaces (only spaces).
std::u16string_view NameAsLookedUp(std::u16string_view name);

// A name that the reader finds again as it is: no blank that reading would trim at either end,
// none of the forbidden characters (a line break, or what would end the name early).
bool IsStorableName(std::u16string_view name, std::u16string_view forbidden);

// A value is written as given, and reading trims and unquotes it as any other; only a line break
// cannot be stored, as it would end the line.
bool IsStorableValue(std::u16string_view value);
