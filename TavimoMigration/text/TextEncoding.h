#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How text is stored. A settings file with a UTF-16LE byte-order mark is in UTF-16LE; any other
// is in the Japanese ANSI code page 932, as Windows reads and writes it: Windows does not know a
// UTF-8 mark, whose bytes are then text of the first line. UTF-8 is for the terminal and paths
// only (ToUtf8, FromUtf8).
enum class TextEncoding { Cp932, Utf16Le };

struct DetectedEncoding {
  TextEncoding encoding;
  std::size_t byteOrderMarkSize;
};

DetectedEncoding DetectEncoding(std::string_view fileBytes);

// Never fails: a byte that does not start a character which encodes back to the very same bytes
// becomes U+DC00 + byte, so that Encode gives back the original bytes. In UTF-16LE every unit is
// taken as it is, lone surrogates included, and an odd last byte is dropped: there U+DC00 + byte
// is an ordinary unit and could not be told apart from one. Callers keep such a byte themselves.
std::u16string Decode(std::string_view bytes, TextEncoding encoding);

// Empty when a character cannot be stored so that it reads back unchanged: no best-fit
// substitutes, and escaped bytes only where Decode would read them back as the same escapes.
// UTF-16LE stores any text.
std::optional<std::string> Encode(std::u16string_view text, TextEncoding encoding);

// Steps over one character of an encoded text without decoding it, so that a code page 932 trail
// byte (which may be 0x5C, "[" or "]") is never taken for a character of its own. Needs
// position < size; the result is never past the end.
std::size_t NextCharacter(std::string_view bytes, std::size_t position, TextEncoding encoding);
// The code unit at position: a byte, or a little-endian 16-bit unit in UTF-16LE (just the byte
// when it is the odd last one).
char16_t CodeUnitAt(std::string_view bytes, std::size_t position, TextEncoding encoding);

// For the terminal and for paths: lossless for what FromUtf8 produced. A lone surrogate that is
// no escaped byte becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);
