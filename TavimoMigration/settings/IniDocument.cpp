#include "settings/IniDocument.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool IsSpaceOrTab(char16_t unit) {
  return unit == u' ' || unit == u'\t';
}

char16_t FoldAsciiCase(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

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

// Steps over one character; never past the end, even on a truncated last unit.
std::size_t Next(std::string_view text, std::size_t position, TextEncoding encoding) {
  return std::min(NextCharacter(text, position, encoding), text.size());
}

struct LineBounds {
  std::size_t contentEnd;  // where the line ending starts
  std::size_t end;         // where the next line starts
};

// Lines end at a line feed; a carriage return right before it belongs to the ending. A line feed
// is never part of another character in these encodings, so no decoding is needed to find it.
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

// The first "[" unit at or after begin, or text.size(). In UTF-16LE a unit starts at an even
// offset (after the two-byte mark); an odd last byte counts as a unit of its own.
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

// Where the line holding position starts, when nothing but spaces and tabs comes before position
// on it; empty otherwise. A line starts after a line feed or at the start of text. Neither a line
// feed nor a space or tab is ever part of another character, so this can look backwards.
std::optional<std::size_t> StartOfBlankLead(std::string_view text, std::size_t position,
                                            TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  while (position >= unit) {
    const char16_t previous = CodeUnitAt(text, position - unit, encoding);
    if (previous == u'\n') {
      break;
    }
    if (!IsSpaceOrTab(previous)) {
      return std::nullopt;
    }
    position -= unit;
  }
  return position;
}

// Whether the "[" at bracket in window, a stretch of the text, can open a header of the name whose
// letters are given: only what the window shows rules it out, a character other than a space or
// tab before it on its line, or a letter after it that differs from the name's. Empty letters
// rule nothing out by name.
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
    if (index == 0 && IsSpaceOrTab(letter)) {
      return true;  // the name starts further on
    }
    if (FoldAsciiCase(letter) != FoldAsciiCase(letters[index])) {
      return false;
    }
  }
  return true;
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
  while (position < text.size() && CodeUnitAt(text, position, encoding) != unit) {
    position = Next(text, position, encoding);
  }
  return position;
}

struct ParsedLine {
  enum class Kind { Other, Header, Key };
  Kind kind = Kind::Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // trimmed, one pair of outer quotes removed
};

ParsedLine ParseLine(std::string_view content, TextEncoding encoding) {
  // The odd last byte of a UTF-16LE file is half a unit, no character: it is neither "[" nor "="
  // nor a quote, and reading drops it.
  content.remove_suffix(content.size() % UnitSize(encoding));
  const std::string_view text = TrimSpacesAndTabs(content, encoding);
  if (!text.empty() && CodeUnitAt(text, 0, encoding) == u'[') {
    const std::size_t nameBegin = Next(text, 0, encoding);
    const std::size_t nameEnd = FindUnit(text, nameBegin, u']', encoding);
    return {ParsedLine::Kind::Header,
            TrimSpacesAndTabs(text.substr(nameBegin, nameEnd - nameBegin), encoding),
            {}};
  }
  const std::size_t equals = FindUnit(text, 0, u'=', encoding);
  if (equals == text.size()) {
    return {};
  }
  std::string_view value = TrimSpacesAndTabs(text.substr(equals + UnitSize(encoding)), encoding);
  const std::size_t unit = UnitSize(encoding);
  if (value.size() >= 2 * unit) {
    const char16_t first = CodeUnitAt(value, 0, encoding);
    if ((first == u'"' || first == u'\'') &&
        CodeUnitAt(value, value.size() - unit, encoding) == first) {
      value = value.substr(unit, value.size() - 2 * unit);
    }
  }
  return {ParsedLine::Kind::Key, TrimSpacesAndTabs(text.substr(0, equals), encoding), value};
}

bool IsAscii(char16_t unit) {
  return unit < 0x80;
}

// Compares a name as it stands in the file with one the caller asks for. Names are nearly always
// ASCII, and those are compared without decoding anything.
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

std::optional<std::uint64_t> FoldedAsciiHash(std::u16string_view name) {
  return FoldedAsciiHash(name.size(), [&](std::size_t index) { return name[index]; });
}

std::optional<std::uint64_t> FoldedAsciiHash(std::string_view encodedName, TextEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return FoldedAsciiHash(encodedName.size() / unit, [&](std::size_t index) {
    return CodeUnitAt(encodedName, index * unit, encoding);
  });
}

// A value read back the way it was written: quoted when the reader would otherwise trim
// its outer spaces or take away its outer quotes, or take a last CR for part of a CR LF ending.
bool NeedsQuotes(std::u16string_view value) {
  if (value.empty()) {
    return false;
  }
  const char16_t first = value.front();
  return IsSpaceOrTab(first) || IsSpaceOrTab(value.back()) || value.back() == u'\r' ||
         (value.size() >= 2 && (first == u'"' || first == u'\'') && value.back() == first);
}

// A name that the reader finds again as it is: no line breaks, nothing trimmed away, nothing
// that ends the name early.
bool IsStorableName(std::u16string_view name, std::u16string_view forbidden) {
  return !name.empty() && !IsSpaceOrTab(name.front()) && !IsSpaceOrTab(name.back()) &&
         name.find_first_of(forbidden) == std::u16string_view::npos;
}

}  // namespace

IniDocument::IniDocument(FileBytes fileBytes) : bytes_(std::move(fileBytes)) {
  const std::string_view all = bytes_.view();
  const DetectedEncoding detected = DetectEncoding(all);
  encoding_ = detected.encoding;
  byteOrderMark_ = all.substr(0, detected.byteOrderMarkSize);
  text_ = all.substr(detected.byteOrderMarkSize);
}

std::u16string IniDocument::Read(std::u16string_view section, std::u16string_view key) {
  Section* found = FindSection(section);
  if (found == nullptr) {
    return {};
  }
  const std::size_t line = FindKeyLine(*found, key);
  if (line == found->lines.size()) {
    return {};
  }
  return Decode(ParseLine(found->lines[line].content, encoding_).value, encoding_);
}

bool IniDocument::Write(std::u16string_view section, std::u16string_view key,
                        std::u16string_view value) {
  if (!IsStorableName(section, u"\r\n]") || !IsStorableName(key, u"\r\n=") || key.front() == u'[' ||
      value.find(u'\n') != std::u16string_view::npos) {
    return false;
  }
  std::u16string lineText(key);
  lineText += u'=';
  if (NeedsQuotes(value)) {
    (lineText += u'"').append(value) += u'"';
  } else {
    lineText += value;
  }
  std::optional<std::string> encodedLine = Encode(lineText, encoding_);
  std::u16string headerText(1, u'[');
  (headerText += section) += u']';
  std::optional<std::string> encodedHeader = Encode(headerText, encoding_);
  if (!encodedLine || !encodedHeader) {
    return false;
  }

  Section* target = FindSection(section);
  if (target == nullptr) {
    if (EndsInHalfUnit()) {
      return false;
    }
    target = &AppendSection(std::move(*encodedHeader));
  }
  const std::size_t keyLine = FindKeyLine(*target, key);
  if (keyLine < target->lines.size()) {
    Line& line = target->lines[keyLine];
    // A line that already holds the value stays as it is, spacing and all.
    if (Decode(ParseLine(line.content, encoding_).value, encoding_) != value) {
      line.content = Store(std::move(*encodedLine));
    }
    return true;
  }
  // A new key goes after the last key of its section, or right after the header. Only lines
  // that are no keys come after it, so no key line moves.
  const std::size_t insertAt = target->keys.empty() ? 1 : target->keys.back().line + 1;
  if (insertAt == target->lines.size() && target->end == text_.size() && EndsInHalfUnit()) {
    return false;
  }
  target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       {Store(std::move(*encodedLine)), LineBreak(encoding_)});
  NoteKey(*target, insertAt);
  return true;
}

std::vector<std::string_view> IniDocument::Pieces() const {
  std::vector<std::string_view> pieces{byteOrderMark_};
  // Pieces that follow each other in memory (untouched sections and lines of the file as read)
  // are joined, so that a save writes a few long ranges rather than one short write per section.
  auto push = [&pieces](std::string_view piece) {
    std::string_view& last = pieces.back();
    if (last.empty()) {
      last = piece;
    } else if (last.data() + last.size() == piece.data()) {
      last = std::string_view(last.data(), last.size() + piece.size());
    } else if (!piece.empty()) {
      pieces.push_back(piece);
    }
  };
  // Only the file's last line can lack a line ending; whatever is added after it starts on a
  // line of its own.
  bool lineOpen = false;
  auto add = [&](std::string_view piece, std::string_view ending) {
    if (piece.empty() && ending.empty()) {
      return;
    }
    if (lineOpen) {
      push(LineBreak(encoding_));
    }
    push(piece);
    push(ending);
    lineOpen = !EndsWithLineFeed(ending.empty() ? piece : ending, encoding_);
  };
  std::size_t copiedTo = 0;
  for (const auto& [begin, section] : splitSections_) {
    add(text_.substr(copiedTo, begin - copiedTo), {});
    for (const Line& line : section.lines) {
      add(line.content, line.ending);
    }
    copiedTo = section.end;
  }
  add(text_.substr(copiedTo), {});
  for (const Section& section : addedSections_) {
    for (const Line& line : section.lines) {
      add(line.content, line.ending);
    }
  }
  return pieces;
}

std::string IniDocument::Bytes() const {
  std::string bytes;
  for (std::string_view piece : Pieces()) {
    bytes += piece;
  }
  return bytes;
}

IniDocument::HeaderLine IniDocument::FindHeaderLine(std::size_t from) const {
  // A header is a line that starts with "[" after spaces and tabs: the search jumps from one "["
  // to the next instead of going through the text line by line.
  for (std::size_t searchFrom = from; searchFrom < text_.size();) {
    const std::size_t bracket = FindBracket(text_, searchFrom, encoding_);
    if (bracket == text_.size()) {
      break;
    }
    if (const std::optional<std::size_t> begin = StartOfBlankLead(text_, bracket, encoding_)) {
      return {*begin, bracket};
    }
    searchFrom = bracket + UnitSize(encoding_);
  }
  return {text_.size(), text_.size()};
}

IniDocument::HeaderLine IniDocument::FindHeaderLineOf(std::u16string_view name) const {
  const std::u16string_view letters =
      std::all_of(name.begin(), name.end(), IsAscii) ? name : std::u16string_view();
  std::array<char, kScanWindow> buffer;  // each read fills what it gives back
  const std::size_t unit = UnitSize(encoding_);
  // Windows are of an even size, so a UTF-16LE unit never straddles two of them.
  for (std::size_t windowBegin = 0; windowBegin < text_.size();) {
    const std::string_view window = bytes_.ReadInto(byteOrderMark_.size() + windowBegin, buffer);
    for (std::size_t bracket = FindBracket(window, 0, encoding_); bracket < window.size();
         bracket = FindBracket(window, bracket + unit, encoding_)) {
      if (!MayOpenHeaderOf(window, bracket, letters, encoding_)) {
        continue;
      }
      const std::size_t position = windowBegin + bracket;
      if (const std::optional<std::size_t> begin = StartOfBlankLead(text_, position, encoding_);
          begin && NameMatches(HeaderName({*begin, position}), name, encoding_)) {
        return {*begin, position};
      }
    }
    windowBegin += window.size();
  }
  return {text_.size(), text_.size()};
}

std::string_view IniDocument::HeaderName(HeaderLine header) const {
  const LineBounds line = FindLineEnd(text_, header.begin, encoding_);
  return ParseLine(text_.substr(header.begin, line.contentEnd - header.begin), encoding_).name;
}

IniDocument::Section* IniDocument::FindSection(std::u16string_view name) {
  // An operation asks for the same few sections again and again: each is looked for once.
  const auto cached = std::find_if(sectionLookups_.begin(), sectionLookups_.end(),
                                   [&](const auto& lookup) { return lookup.first == name; });
  if (cached != sectionLookups_.end()) {
    return cached->second;
  }
  Section* found = SplitFirstSectionNamed(name);
  for (auto added = addedSections_.begin(); added != addedSections_.end() && !found; ++added) {
    if (NameMatches(added->name, name, encoding_)) {
      found = &*added;
    }
  }
  sectionLookups_.emplace_back(name, found);
  return found;
}

IniDocument::Section* IniDocument::SplitFirstSectionNamed(std::u16string_view name) {
  const HeaderLine header = FindHeaderLineOf(name);
  if (header.begin == text_.size()) {
    return nullptr;
  }
  // The section runs to the next header. Another name may have led to it before.
  const std::size_t end = FindHeaderLine(header.bracket + UnitSize(encoding_)).begin;
  const auto [split, isNew] = splitSections_.try_emplace(
      header.begin, Section{.name = HeaderName(header), .end = end, .lines = {}});
  Section& section = split->second;
  if (!isNew) {
    return &section;
  }
  // Every line ends in a line feed byte, and some other bytes may be one too: room for as many
  // lines (and keys) as there are such bytes is enough, and spares a large section the copies
  // of a growing vector.
  const std::string_view bytes = text_.substr(header.begin, end - header.begin);
  const auto lineCount = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  section.lines.reserve(lineCount);
  section.keys.reserve(lineCount);
  for (std::size_t begin = header.begin; begin < end;) {
    const LineBounds line = FindLineEnd(text_, begin, encoding_);
    section.lines.push_back({text_.substr(begin, line.contentEnd - begin),
                             text_.substr(line.contentEnd, line.end - line.contentEnd)});
    NoteKey(section, section.lines.size() - 1);
    begin = line.end;
  }
  return &section;
}

bool IniDocument::EndsInHalfUnit() const {
  if (encoding_ != TextEncoding::Utf16Le || !addedSections_.empty()) {
    return false;
  }
  if (splitSections_.empty() || splitSections_.rbegin()->second.end != text_.size()) {
    return text_.size() % 2 != 0;
  }
  const Line& last = splitSections_.rbegin()->second.lines.back();
  return last.ending.empty() && last.content.size() % 2 != 0;
}

IniDocument::Section& IniDocument::AppendSection(std::string encodedHeader) {
  // A name that was missing may now be this section.
  std::erase_if(sectionLookups_, [](const auto& lookup) { return lookup.second == nullptr; });
  const std::string_view header = Store(std::move(encodedHeader));
  const std::size_t unit = UnitSize(encoding_);
  return addedSections_.emplace_back(Section{.name = header.substr(unit, header.size() - 2 * unit),
                                             .end = text_.size(),
                                             .lines = {{header, LineBreak(encoding_)}}});
}

std::size_t IniDocument::FindKeyLine(const Section& section, std::u16string_view key) const {
  // An ASCII name only matches an ASCII name, and any other name only another such name.
  const std::optional<std::uint64_t> hash = FoldedAsciiHash(key);
  for (const KeyLine& keyLine : section.keys) {
    if (keyLine.asciiNameHash == hash &&
        NameMatches(ParseLine(section.lines[keyLine.line].content, encoding_).name, key,
                    encoding_)) {
      return keyLine.line;
    }
  }
  return section.lines.size();
}

void IniDocument::NoteKey(Section& section, std::size_t line) const {
  const ParsedLine parsed = ParseLine(section.lines[line].content, encoding_);
  if (parsed.kind == ParsedLine::Kind::Key) {
    section.keys.push_back({line, FoldedAsciiHash(parsed.name, encoding_)});
  }
}

std::string_view IniDocument::Store(std::string bytes) {
  return written_.emplace_back(std::move(bytes));
}
