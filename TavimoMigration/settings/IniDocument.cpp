#include "settings/IniDocument.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "settings/IniSyntax.h"

IniDocument::IniDocument(FileBytes fileBytes) : bytes_(std::move(fileBytes)) {
  const std::string_view all = bytes_.view();
  const DetectedEncoding detected = DetectEncoding(all);
  encoding_ = detected.encoding;
  byteOrderMark_ = all.substr(0, detected.byteOrderMarkSize);
  text_ = all.substr(detected.byteOrderMarkSize);
}

std::u16string IniDocument::Read(std::u16string_view section, std::u16string_view key) {
  Section* found = FindSection(NameAsLookedUp(section));
  if (found == nullptr) {
    return {};
  }
  const std::size_t line = FindKeyLine(*found, NameAsLookedUp(key));
  if (line == found->lines.size()) {
    return {};
  }
  return Decode(ParseLine(found->lines[line].content, encoding_).value, encoding_);
}

bool IniDocument::Write(std::u16string_view sectionName, std::u16string_view keyName,
                        std::u16string_view value) {
  const std::u16string_view section = NameAsLookedUp(sectionName);
  const std::u16string_view key = NameAsLookedUp(keyName);
  // "]" would end the section name early and "=" the key; a key line starting with "[" would be
  // a header.
  if (!IsStorableName(section, u"\r\n]") || !IsStorableName(key, u"\r\n=") ||
      key.starts_with(u'[') || !IsStorableValue(value)) {
    return false;
  }
  std::u16string assignment(1, u'=');
  assignment += value;
  const std::optional<std::string> encodedKey = Encode(key, encoding_);
  std::optional<std::string> encodedAssignment = Encode(assignment, encoding_);
  std::u16string headerText(1, u'[');
  (headerText += section) += u']';
  std::optional<std::string> encodedHeader = Encode(headerText, encoding_);
  if (!encodedKey || !encodedAssignment || !encodedHeader) {
    return false;
  }

  Section* target = FindSection(section);
  if (target == nullptr) {
    if (EndsInHalfUnit()) {
      return false;
    }
    target = &AppendSection(std::move(*encodedHeader));
  }
  // A comment (a key starting with ";") is never found, so each write of one adds a line.
  const std::size_t keyLine = FindKeyLine(*target, key);
  if (keyLine < target->lines.size()) {
    Line& line = target->lines[keyLine];
    const ParsedLine old = ParseLine(line.content, encoding_);
    // The key keeps the file's spelling.
    std::string rewritten(old.name);
    rewritten += *encodedAssignment;
    // A line that already reads as the new one would stays as it is, spacing and all.
    if (old.value != ParseLine(rewritten, encoding_).value) {
      line.content = Store(std::move(rewritten));
      if (line.ending.empty()) {
        line.ending = LineBreak(encoding_);  // the file's last line, rewritten as a whole line
      }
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
                       {Store(*encodedKey + *encodedAssignment), LineBreak(encoding_)});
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
  // line of its own. Windows starts what it adds to a UTF-16LE file of its mark alone with a line
  // break, too.
  bool lineOpen = text_.empty() && !byteOrderMark_.empty();
  auto add = [&](std::string_view piece, std::string_view ending) {
    if (piece.empty() && ending.empty()) {
      return;
    }
    if (lineOpen) {
      push(LineBreak(encoding_));
    }
    push(piece);
    push(ending);
    lineOpen = !EndsWithLineBreak(ending.empty() ? piece : ending, encoding_);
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
  // Every line ends in a line feed or carriage return byte, and some other bytes may be one too:
  // room for as many lines (and keys) as there are such bytes is enough, and spares a large
  // section the copies of a growing vector.
  const std::string_view bytes = text_.substr(header.begin, end - header.begin);
  const auto lineCount = 1 + static_cast<std::size_t>(std::ranges::count_if(
                                 bytes, [](char byte) { return byte == '\n' || byte == '\r'; }));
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
