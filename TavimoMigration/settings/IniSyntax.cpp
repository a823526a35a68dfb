#include "settings/IniSyntax.h"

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
  // An odd last byte of a UTF-16LE file is no space: nothing before it is trailing.
  while (end >= begin + unit && (end - begin) % unit == 0 &&
         IsBlank(CodeUnitAt(text, end - unit, encoding))) {
    end -= unit;
  }
  return text.substr(std::min(begin, end), end - std::min(begin, end));
}

// The first position of unit at or after begin, or text.size().
std::size_t FindUnit(std::string_view text, std::size_t begin, char16_t unit,
                     TextEncoding encoding) {
  // Every trail byte of code page 932 is 0x40 or above, and UTF-8 uses no ASCII byte inside a
  // character: a unit below 0x40 is simply its byte.
  if (UnitSize(encoding) == 1 && unit < 0x40) {
    const void* found = std::memchr(text.data() + begin, unit, text.size() - begin);
    return found != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
               : text.size();
  }
  std::size_t position = begin;
  while (position < text.size() && CodeUnitAt(text, position, encoding) != unit) {
    position = Next(text, position, encoding);
  }
  return position;
}

// A hash of an ASCII name with its letters folded to one case; nullopt for a name with any other
// character. unitAt gives the name's code units one by one.
template <typename UnitAt>
std::optional<std::uint64_t> FoldedAsciiHash(std::size_t unitCount, UnitAt unitAt) {
  std::uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a
  for (std::size_t index = 0; index < unitCount; ++index) {
    const char16_t unit = unitAt(index);
    if (!IsAscii(unit)) {
      return std::nullopt;
    }
    hash = (hash ^ FoldAsciiCase(unit)) * 1099511628211u;
  }
  return hash;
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
    while (breakAt + 1 < text.size() && !IsLineBreak(CodeUnitAt(text, breakAt, encoding))) {
      breakAt += unit;
    }
    if (breakAt + 1 >= text.size()) {
      breakAt = text.size();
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

std::optional<std::size_t> StartOfBlankLead(std::string_view text, std::size_t position,
                                            TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  while (position >= unit) {
    const char16_t previous = CodeUnitAt(text, position - unit, encoding);
    if (IsLineBreak(previous)) {
      break;
    }
    if (!IsBlank(previous)) {
      return std::nullopt;
    }
    position -= unit;
  }
  return position;
}

bool MayOpenHeaderOf(std::string_view window, std::size_t bracket, std::u16string_view letters,
                     TextEncoding encoding) {
  if (!StartOfBlankLead(window, bracket, encoding)) {
    return false;
  }
  const std::size_t unit = UnitSize(encoding);
  for (std::size_t index = 0; index < letters.size(); ++index) {
    const std::size_t position = bracket + (index + 1) * unit;
    if (position + unit > window.size()) {
      return true;
    }
    const char16_t letter = CodeUnitAt(window, position, encoding);
    if (index == 0 && IsBlank(letter)) {
      return true;  // the name starts further on
    }
    if (FoldAsciiCase(letter) != FoldAsciiCase(letters[index])) {
      return false;
    }
  }
  return true;
}

ParsedLine ParseLine(std::string_view content, TextEncoding encoding) {
  // The odd last byte of a UTF-16LE file is half a unit, no character: it is neither "[" nor "="
  // nor a quote, and reading drops it.
  content.remove_suffix(content.size() % UnitSize(encoding));
  const std::string_view text = TrimBlanks(content, encoding);
  const char16_t first = text.empty() ? u'\0' : CodeUnitAt(text, 0, encoding);
  if (first == u'[') {
    // The name ends at the first "]", or with the line; whatever follows it is ignored.
    const std::size_t nameBegin = Next(text, 0, encoding);
    const std::size_t nameEnd = FindUnit(text, nameBegin, u']', encoding);
    return {ParsedLine::Kind::Header,
            TrimBlanks(text.substr(nameBegin, nameEnd - nameBegin), encoding),
            {}};
  }
  if (first == u';' || text.empty()) {
    return {};  // a comment, even with "=" in it, or a blank line
  }
  const std::size_t equals = FindUnit(text, 0, u'=', encoding);
  if (equals == text.size()) {
    return {ParsedLine::Kind::Key, text, {}};  // a key without "=" is one whose value is empty
  }
  std::string_view value = TrimBlanks(text.substr(equals + UnitSize(encoding)), encoding);
  const std::size_t unit = UnitSize(encoding);
  if (value.size() >= 2 * unit) {
    const char16_t opening = CodeUnitAt(value, 0, encoding);
    if ((opening == u'"' || opening == u'\'') &&
        CodeUnitAt(value, value.size() - unit, encoding) == opening) {
      value = value.substr(unit, value.size() - 2 * unit);
    }
  }
  return {ParsedLine::Kind::Key, TrimBlanks(text.substr(0, equals), encoding), value};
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

std::optional<std::uint64_t> FoldedAsciiHash(std::u16string_view name) {
  return FoldedAsciiHash(name.size(), [&](std::size_t index) { return name[index]; });
}

std::optional<std::uint64_t> FoldedAsciiHash(std::string_view encodedName, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return FoldedAsciiHash(encodedName.size() / unit, [&](std::size_t index) {
    return CodeUnitAt(encodedName, index * unit, encoding);
  });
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
