#include "settings/engine/IniSyntax.h"

#include <algorithm>
#include <cstring>

namespace {

// What Windows trims around names and values, and skips before a "[": space, tab and vertical tab.
bool IsBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\v';
}

bool IsLineBreak(char16_t unit) {
  return unit == u'\n' || unit == u'\r';
}

char16_t FoldAsciiCase(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Steps over one character; never past the end, even on a truncated last unit.
std::size_t Next(std::string_view text, std::size_t position, TextEncoding encoding) {
  return std::min(NextCharacter(text, position, encoding), text.size());
}

// Blanks are never part of another character in these encodings (a code page 932 trail byte is
// 0x40 or above), so both ends can be trimmed unit by unit.
std::string_view TrimBlanks(std::string_view text, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(CodeUnitAt(text, begin, encoding))) {
    begin += unit;
  }
  while (end > begin && IsBlank(CodeUnitAt(text, end - unit, encoding))) {
    end -= unit;
  }
  return text.substr(begin, end - begin);
}

// The first position of unit at or after begin, or text.size().
std::size_t FindUnit(std::string_view text, std::size_t begin, char16_t unit,
                     TextEncoding encoding) {
  // Every trail byte of code page 932 is 0x40 or above: a unit below 0x40 is simply its byte.
  if (UnitSize(encoding) == 1 && unit < 0x40) {
    const void* found = std::memchr(text.data() + begin, unit, text.size() - begin);
    return found != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
               : text.size();
  }
  std::size_t position = begin;
  // An ASCII byte is a character of its own: a run of them is passed byte by byte.
  if (UnitSize(encoding) == 1) {
    while (position < text.size() && IsAscii(static_cast<unsigned char>(text[position])) &&
           text[position] != unit) {
      ++position;
    }
  }
  while (position < text.size() && CodeUnitAt(text, position, encoding) != unit) {
    position = Next(text, position, encoding);
  }
  return position;
}

}  // namespace

std::size_t UnitSize(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le ? 2 : 1;
}

std::string_view LineBreak(TextEncoding encoding) {
  using namespace std::string_view_literals;
  return encoding == TextEncoding::Utf16Le ? "\r\0\n\0"sv : "\r\n"sv;
}

bool EndsWithLineBreak(std::string_view text, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return text.size() >= unit && IsLineBreak(CodeUnitAt(text, text.size() - unit, encoding));
}

LineBounds FindLineEnd(std::string_view text, std::size_t begin, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  std::size_t breakAt = begin;
  if (unit == 1) {
    while (breakAt < text.size() && text[breakAt] != '\n' && text[breakAt] != '\r') {
      ++breakAt;
    }
  } else {
    while (breakAt < text.size() && !IsLineBreak(CodeUnitAt(text, breakAt, encoding))) {
      breakAt += unit;
    }
  }
  if (breakAt == text.size()) {
    return {text.size(), text.size()};
  }
  std::size_t end = breakAt + unit;
  if (CodeUnitAt(text, breakAt, encoding) == u'\r' && end + unit <= text.size() &&
      CodeUnitAt(text, end, encoding) == u'\n') {
    end += unit;
  }
  return {breakAt, end};
}

std::size_t FindBracket(std::string_view text, std::size_t begin, TextEncoding encoding) {
  while (begin < text.size()) {
    const void* found = std::memchr(text.data() + begin, '[', text.size() - begin);
    if (found == nullptr) {
      break;
    }
    const auto position = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (encoding != TextEncoding::Utf16Le ||
        (position % 2 == 0 && CodeUnitAt(text, position, encoding) == u'[')) {
      return position;
    }
    begin = position + 1;
  }
  return text.size();
}

std::optional<std::size_t> BlankLineStart(std::string_view text, std::size_t position,
                                          TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  while (position > 0 && IsBlank(CodeUnitAt(text, position - unit, encoding))) {
    position -= unit;
  }
  if (position > 0 && !IsLineBreak(CodeUnitAt(text, position - unit, encoding))) {
    return std::nullopt;
  }
  return position;
}

ParsedLine ParseLine(std::string_view content, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  const std::string_view text = TrimBlanks(content, encoding);
  if (text.empty() || CodeUnitAt(text, 0, encoding) == u';') {
    return {};  // a blank line, or a comment even with "=" in it
  }
  if (CodeUnitAt(text, 0, encoding) == u'[') {
    // The name ends at the first "]", or with the line; whatever follows it is ignored.
    const std::size_t nameEnd = FindUnit(text, unit, u']', encoding);
    return {ParsedLine::Kind::Header, TrimBlanks(text.substr(unit, nameEnd - unit), encoding), {}};
  }
  const std::size_t equals = FindUnit(text, 0, u'=', encoding);
  if (equals == text.size()) {
    return {ParsedLine::Kind::Key, text, {}};  // a key without "=" is one whose value is empty
  }
  std::string_view value = TrimBlanks(text.substr(equals + unit), encoding);
  if (value.size() >= 2 * unit) {
    const char16_t opening = CodeUnitAt(value, 0, encoding);
    if ((opening == u'"' || opening == u'\'') &&
        CodeUnitAt(value, value.size() - unit, encoding) == opening) {
      value = value.substr(unit, value.size() - 2 * unit);
    }
  }
  return {ParsedLine::Kind::Key, TrimBlanks(text.substr(0, equals), encoding), value};
}

bool HeaderMayName(std::string_view fromBracket, std::u16string_view name, TextEncoding encoding) {
  if (name.empty() || !IsAscii(name.front())) {
    return true;
  }
  const std::size_t unit = UnitSize(encoding);
  std::size_t position = unit;
  while (position + unit <= fromBracket.size() &&
         IsBlank(CodeUnitAt(fromBracket, position, encoding))) {
    position += unit;
  }
  // A byte beyond ASCII never starts an ASCII character, nor a unit beyond it is one.
  return position + unit > fromBracket.size() ||
         FoldAsciiCase(CodeUnitAt(fromBracket, position, encoding)) == FoldAsciiCase(name.front());
}

bool IsAscii(char16_t unit) {
  return unit < 0x80;
}

bool NameMatches(std::string_view encodedName, std::u16string_view name, TextEncoding encoding) {
  const auto sameLetter = [](char16_t x, char16_t y) {
    return FoldAsciiCase(x) == FoldAsciiCase(y);
  };
  if (encoding == TextEncoding::Utf16Le) {
    if (encodedName.size() != 2 * name.size()) {
      return false;
    }
    for (std::size_t index = 0; index < name.size(); ++index) {
      if (!sameLetter(CodeUnitAt(encodedName, 2 * index, encoding), name[index])) {
        return false;
      }
    }
    return true;
  }
  // Most names in a file are not the one asked for, and differ in length: an ASCII name only
  // matches an ASCII name of its own length, and no other name can match an ASCII one.
  const bool asciiName = std::all_of(name.begin(), name.end(), IsAscii);
  if (asciiName && encodedName.size() != name.size()) {
    return false;
  }
  const bool asciiInFile = std::all_of(encodedName.begin(), encodedName.end(), [](char byte) {
    return IsAscii(static_cast<unsigned char>(byte));
  });
  if (asciiInFile) {
    return std::equal(encodedName.begin(), encodedName.end(), name.begin(), name.end(),
                      [&](char x, char16_t y) { return sameLetter(static_cast<char16_t>(x), y); });
  }
  // A byte beyond ASCII never decodes to an ASCII character, so only such a name needs decoding.
  if (asciiName) {
    return false;
  }
  const std::u16string decoded = Decode(encodedName, encoding);
  return std::equal(decoded.begin(), decoded.end(), name.begin(), name.end(), sameLetter);
}

std::u16string_view NameAsLookedUp(std::u16string_view name) {
  const std::size_t begin = name.find_first_not_of(u' ');
  if (begin == std::u16string_view::npos) {
    return {};
  }
  return name.substr(begin, name.find_last_not_of(u' ') + 1 - begin);
}

bool IsStorableName(std::u16string_view name, std::u16string_view forbidden) {
  return (name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back()))) &&
         name.find_first_of(forbidden) == std::u16string_view::npos;
}

bool IsStorableValue(std::u16string_view value) {
  return std::ranges::none_of(value, IsLineBreak);
}
