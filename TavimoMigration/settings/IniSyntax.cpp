#include "settings/IniSyntax.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsSpaceOrTab(char16_t unit) {
  return unit == u' ' || unit == u'\t';
}

char16_t FoldAsciiCase(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Steps over one character; never past the end, even on a truncated last unit.
std::size_t Next(std::string_view text, std::size_t position, TextEncoding encoding) {
  return std::min(NextCharacter(text, position, encoding), text.size());
}

// Spaces and tabs are never part of another character in these encodings (a code page 932 trail
// byte is 0x40 or above), so both ends can be trimmed unit by unit.
std::string_view TrimSpacesAndTabs(std::string_view text, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpaceOrTab(CodeUnitAt(text, begin, encoding))) {
    begin += unit;
  }
  // An odd last byte of a UTF-16LE file is no space: nothing before it is trailing.
  while (end >= begin + unit && (end - begin) % unit == 0 &&
         IsSpaceOrTab(CodeUnitAt(text, end - unit, encoding))) {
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
  // An ASCII byte is a character of its own in both: a run of them is passed byte by byte.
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

bool EndsWithLineFeed(std::string_view text, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return text.size() >= unit && CodeUnitAt(text, text.size() - unit, encoding) == u'\n';
}

LineBounds FindLineEnd(std::string_view text, std::size_t begin, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  std::size_t lineFeed = text.size();
  if (unit == 1) {
    const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
    if (found != nullptr) {
      lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
  } else {
    for (std::size_t position = begin; position + 1 < text.size(); position += unit) {
      if (CodeUnitAt(text, position, encoding) == u'\n') {
        lineFeed = position;
        break;
      }
    }
  }
  if (lineFeed == text.size()) {
    return {text.size(), text.size()};
  }
  std::size_t contentEnd = lineFeed;
  if (lineFeed >= begin + unit && CodeUnitAt(text, lineFeed - unit, encoding) == u'\r') {
    contentEnd -= unit;
  }
  return {contentEnd, lineFeed + unit};
}

std::optional<std::size_t> LastLineStart(std::string_view text, std::size_t from,
                                         std::size_t position, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  if (unit == 1) {
    const void* found = ::memrchr(text.data() + from, '\n', position - from);
    if (found == nullptr) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
  }
  for (std::size_t at = position; at >= from + unit; at -= unit) {
    if (CodeUnitAt(text, at - unit, encoding) == u'\n') {
      return at;
    }
  }
  return std::nullopt;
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

LineLead NextLineLead(LineLead lead, char16_t unit) {
  if (unit == u'\n') {
    return LineLead::Blank;
  }
  if (lead != LineLead::Blank || IsSpaceOrTab(unit)) {
    return lead;
  }
  return unit == u'[' ? LineLead::Header : LineLead::Other;
}

ParsedLine ParseLine(std::string_view content, TextEncoding encoding) {
  // The odd last byte of a UTF-16LE file is half a unit, no character: it is neither "[" nor "="
  // nor a quote, and reading drops it.
  content.remove_suffix(content.size() % UnitSize(encoding));
  const std::size_t unit = UnitSize(encoding);
  LineLead lead = LineLead::Blank;
  std::size_t position = 0;
  while (lead == LineLead::Blank && position < content.size()) {
    lead = NextLineLead(lead, CodeUnitAt(content, position, encoding));
    position += unit;
  }
  if (lead == LineLead::Header) {
    const std::size_t nameEnd = FindUnit(content, position, u']', encoding);
    return {ParsedLine::Kind::Header,
            TrimSpacesAndTabs(content.substr(position, nameEnd - position), encoding),
            {}};
  }
  const std::string_view text = TrimSpacesAndTabs(content, encoding);
  const std::size_t equals = FindUnit(text, 0, u'=', encoding);
  if (equals == text.size()) {
    return {};
  }
  std::string_view value = TrimSpacesAndTabs(text.substr(equals + unit), encoding);
  if (value.size() >= 2 * unit) {
    const char16_t first = CodeUnitAt(value, 0, encoding);
    if ((first == u'"' || first == u'\'') &&
        CodeUnitAt(value, value.size() - unit, encoding) == first) {
      value = value.substr(unit, value.size() - 2 * unit);
    }
  }
  return {ParsedLine::Kind::Key, TrimSpacesAndTabs(text.substr(0, equals), encoding), value};
}

bool HeaderMayName(std::string_view fromBracket, std::u16string_view name, TextEncoding encoding) {
  if (name.empty() || !IsAscii(name.front())) {
    return true;
  }
  const std::size_t unit = UnitSize(encoding);
  std::size_t position = unit;
  while (position + unit <= fromBracket.size() &&
         IsSpaceOrTab(CodeUnitAt(fromBracket, position, encoding))) {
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

bool NeedsQuotes(std::u16string_view value) {
  if (value.empty()) {
    return false;
  }
  const char16_t first = value.front();
  return IsSpaceOrTab(first) || IsSpaceOrTab(value.back()) || value.back() == u'\r' ||
         (value.size() >= 2 && (first == u'"' || first == u'\'') && value.back() == first);
}

bool IsStorableName(std::u16string_view name, std::u16string_view forbidden) {
  return !name.empty() && !IsSpaceOrTab(name.front()) && !IsSpaceOrTab(name.back()) &&
         name.find_first_of(forbidden) == std::u16string_view::npos;
}
