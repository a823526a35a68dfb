#include "settings/engine/IniDocument.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <stdexcept>

#include "settings/SettingsFailure.h"

IniDocument::IniDocument(ByteSource source, std::size_t scanWindow)
    : source_(std::move(source)), scanWindow_(scanWindow) {
  if (scanWindow_ == 0 || scanWindow_ % 2 != 0) {
    throw std::invalid_argument("the scan window must be an even number of bytes, not 0");
  }
  std::array<char, 4> start{};
  const DetectedEncoding detected = DetectEncoding(source_.ReadAt(0, start));
  encoding_ = detected.encoding;
  textBegin_ = detected.byteOrderMarkSize;
  textEnd_ = source_.size() - (source_.size() - textBegin_) % UnitSize(encoding_);
}

std::u16string IniDocument::Read(std::u16string_view section, std::u16string_view key) {
  const Section* found = FindSection(NameAsLookedUp(section));
  if (found == nullptr) {
    return {};
  }
  const std::optional<KeyLine> line = FindKeyLine(*found, NameAsLookedUp(key));
  if (!line) {
    return {};
  }
  return Decode(ParseLine(KeyLineContent(*found, *line), encoding_).value, encoding_);
}

WriteResult IniDocument::Write(std::u16string_view sectionName, std::u16string_view keyName,
                               std::u16string_view value) {
  const std::u16string_view section = NameAsLookedUp(sectionName);
  const std::u16string_view key = NameAsLookedUp(keyName);
  // "]" would end the section name early and "=" the key; a key line starting with "[" would be
  // a header.
  if (!IsStorableName(section, u"\r\n]") || !IsStorableName(key, u"\r\n=") ||
      key.starts_with(u'[') || !IsStorableValue(value)) {
    return WriteResult::NotStorable;
  }
  // The line is encoded in parts, so that a long value is not held once more as text. The parts
  // meet at "=", which never joins the bytes before or after it into one character (a code page
  // 932 trail byte is 0x40 or above).
  const std::optional<std::string> encodedKey = Encode(key, encoding_);
  const std::optional<std::string> encodedValue = Encode(value, encoding_);
  std::u16string headerText(1, u'[');
  (headerText += section) += u']';
  std::optional<std::string> encodedHeader = Encode(headerText, encoding_);
  if (!encodedKey || !encodedValue || !encodedHeader) {
    return WriteResult::NotStorable;
  }
  const std::string equals = *Encode(u"=", encoding_);
  auto keyLine = [&](std::string_view encodedName) {
    std::string line;
    line.reserve(encodedName.size() + equals.size() + encodedValue->size());
    ((line += encodedName) += equals) += *encodedValue;
    return line;
  };

  Section* target = FindSection(section);
  const std::optional<KeyLine> found = target != nullptr ? FindKeyLine(*target, key) : std::nullopt;
  if (found) {
    const ParsedLine old = ParseLine(KeyLineContent(*target, *found), encoding_);
    // The key keeps the file's spelling. A line that already reads as the new one would stays as
    // it is, spacing and all. (Encode gives back the very bytes Decode read, so the bytes compare
    // as the text would, without decoding them.)
    std::string rewritten = keyLine(old.name);
    if (ParseLine(rewritten, encoding_).value != old.value) {
      (found->added ? target->added[found->index] : target->rewritten[found->index]) =
          std::move(rewritten);
    }
    return WriteResult::Written;
  }
  // Any other write adds a line; a comment (a key starting with ";") is never found, so each
  // write of one does.
  if (WouldFollowHalfUnit(target)) {
    return WriteResult::AfterHalfUnit;
  }
  if (target == nullptr) {
    target = &AppendSection(std::move(*encodedHeader));
  }
  // A new key goes after the last key of its section, or right after the header, and so before
  // the comments that writes added there (their lines hold no key), as on Windows.
  const auto firstComment = std::ranges::find_if(target->added, [&](const std::string& line) {
    return ParseLine(line, encoding_).kind != ParsedLine::Kind::Key;
  });
  target->added.insert(firstComment, keyLine(*encodedKey));
  return WriteResult::Written;
}

// The pieces of a file put together one after the other: stretches of the loaded file and bytes in
// memory. Only the file's last line can lack an ending, and whatever is added after it starts on a
// line of its own: the list knows whether the line it ends on is open.
class IniDocument::PieceList {
 public:
  explicit PieceList(TextEncoding encoding) : encoding_(encoding) {}

  // A stretch of the loaded file; endsOpen: its last line has no ending. Stretches that follow
  // each other are joined, so that a save copies a few long ranges rather than one short one per
  // section.
  void Copy(SourceRange range, bool endsOpen) {
    if (range.size == 0) {
      return;
    }
    auto* last = pieces_.empty() ? nullptr : std::get_if<SourceRange>(&pieces_.back());
    if (last != nullptr && last->offset + last->size == range.offset) {
      last->size += range.size;
    } else {
      pieces_.emplace_back(range);
    }
    lineOpen_ = endsOpen;
  }
  void Put(std::string_view bytes) {
    if (bytes.empty()) {
      return;
    }
    pieces_.emplace_back(bytes);
    lineOpen_ = !EndsWithLineBreak(bytes, encoding_);
  }
  // A section's own bytes from one point to another: copied from the file when they are its.
  void Original(const Section& section, std::size_t from, std::size_t to) {
    const std::string_view bytes = std::string_view(section.bytes).substr(from, to - from);
    if (section.inFile) {
      Copy({section.begin + from, bytes.size()}, !EndsWithLineBreak(bytes, encoding_));
    } else {
      Put(bytes);
    }
  }
  // Ends the last line when it has no ending, so that what follows starts a line of its own.
  void EndLine() {
    if (lineOpen_) {
      Put(LineBreak(encoding_));
    }
  }

  std::vector<FilePiece> Take() { return std::move(pieces_); }

 private:
  TextEncoding encoding_;
  std::vector<FilePiece> pieces_;
  bool lineOpen_ = false;
};

std::vector<FilePiece> IniDocument::Pieces() const {
  PieceList pieces(encoding_);
  std::uint64_t copiedTo = 0;
  for (const auto& [begin, section] : splitSections_) {
    // What stands before a header line ends with a line break, or is the byte-order mark.
    pieces.Copy({copiedTo, begin - copiedTo}, false);
    PutSectionPieces(pieces, section);
    copiedTo = begin + section.bytes.size();
  }
  // The rest of the file; the half unit, while it remains, stays its last byte.
  const std::uint64_t end = HalfUnitRemains() ? source_.size() : textEnd_;
  pieces.Copy({copiedTo, end - copiedTo}, textEndsOpen_);
  for (const Section& section : addedSections_) {
    pieces.EndLine();
    PutSectionPieces(pieces, section);
  }
  return pieces.Take();
}

void IniDocument::PutSectionPieces(PieceList& pieces, const Section& section) const {
  // A rewritten key line keeps its line ending; the file's last line, which has none, gets one.
  std::size_t copiedTo = 0;
  for (const auto& [index, content] : section.rewritten) {
    const std::size_t begin = section.keyLines[index];
    pieces.Original(section, copiedTo, begin);
    pieces.Put(content);
    const LineBounds line = OriginalLineEnd(section, begin);
    if (line.end == line.contentEnd) {
      pieces.Put(LineBreak(encoding_));
    }
    copiedTo = line.contentEnd;
  }
  // New key lines go after the last key line, or the header line.
  const std::size_t insertAt = InsertionPoint(section);
  pieces.Original(section, copiedTo, insertAt);
  for (const std::string& line : section.added) {
    pieces.EndLine();
    pieces.Put(line);
    pieces.Put(LineBreak(encoding_));
  }
  pieces.Original(section, insertAt, section.bytes.size());
}

std::string IniDocument::Bytes() const {
  std::string bytes;
  for (const FilePiece& piece : Pieces()) {
    if (const auto* range = std::get_if<SourceRange>(&piece)) {
      bytes += source_.Read(range->offset, range->size);
    } else {
      bytes += std::get<std::string_view>(piece);
    }
  }
  return bytes;
}

std::optional<IniDocument::HeaderLine> IniDocument::FindHeaderLine(
    std::uint64_t from, std::optional<std::uint64_t> blankLineStart,
    const std::u16string_view* name) const {
  const std::size_t unit = UnitSize(encoding_);
  const auto buffer = std::make_unique_for_overwrite<char[]>(scanWindow_);
  // All that one window hands to the next is blankLineStart: where the line that the window ends
  // in starts, while it holds nothing but blanks.
  for (std::uint64_t windowBegin = from; windowBegin < textEnd_;) {
    const std::string_view window = source_.ReadAt(
        windowBegin,
        std::span(buffer.get(), std::min<std::uint64_t>(scanWindow_, textEnd_ - windowBegin)));
    // Where the line that a position of the window is on starts, if only blanks precede it there.
    auto blankLineAt = [&](std::size_t position) -> std::optional<std::uint64_t> {
      const std::optional<std::size_t> start = BlankLineStart(window, position, encoding_);
      if (!start) {
        return std::nullopt;
      }
      return *start == 0 ? blankLineStart : windowBegin + *start;
    };
    for (std::size_t bracket = FindBracket(window, 0, encoding_); bracket < window.size();
         bracket = FindBracket(window, bracket + unit, encoding_)) {
      const std::optional<std::uint64_t> lineBegin = blankLineAt(bracket);
      if (lineBegin && (name == nullptr || HeaderNames(window, windowBegin, bracket, *name))) {
        return HeaderLine{*lineBegin, windowBegin + bracket};
      }
    }
    blankLineStart = blankLineAt(window.size());
    windowBegin += window.size();
  }
  return std::nullopt;
}

bool IniDocument::HeaderNames(std::string_view window, std::uint64_t windowBegin,
                              std::size_t bracket, std::u16string_view name) const {
  if (!HeaderMayName(window.substr(bracket), name, encoding_)) {
    return false;
  }
  // Most header lines end within the window, which then holds the whole name.
  const LineBounds line = FindLineEnd(window, bracket, encoding_);
  if (line.end > line.contentEnd || windowBegin + window.size() == textEnd_) {
    return NameMatches(ParseLine(window.substr(bracket, line.contentEnd - bracket), encoding_).name,
                       name, encoding_);
  }
  return NameMatches(ParseLine(HeaderContent(windowBegin + bracket), encoding_).name, name,
                     encoding_);
}

std::string IniDocument::HeaderContent(std::uint64_t bracket) const {
  // Read piece by piece up to the line's end: a header line may be longer than any window.
  std::string content;
  std::array<char, 4096> buffer{};
  for (std::uint64_t at = bracket; at < textEnd_;) {
    const std::string_view part = source_.ReadAt(
        at, std::span(buffer).first(std::min<std::uint64_t>(buffer.size(), textEnd_ - at)));
    const LineBounds line = FindLineEnd(part, 0, encoding_);
    content.append(part.substr(0, line.end));
    if (line.end > line.contentEnd) {
      break;
    }
    at += part.size();
  }
  return content.substr(0, FindLineEnd(content, 0, encoding_).contentEnd);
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
  const std::optional<HeaderLine> header = FindHeaderLine(textBegin_, textBegin_, &name);
  if (!header) {
    return nullptr;
  }
  // Another name may have led to it before.
  if (const auto split = splitSections_.find(header->begin); split != splitSections_.end()) {
    return &split->second;
  }
  // The section runs to the next header, or to the text's end.
  const std::optional<HeaderLine> next =
      FindHeaderLine(header->bracket + UnitSize(encoding_), std::nullopt, nullptr);
  const std::uint64_t end = next ? next->begin : textEnd_;
  // Its key lines are noted by 32-bit offsets.
  if (end - header->begin > std::numeric_limits<std::uint32_t>::max()) {
    std::u16string detail(1, u'[');
    (detail += name) += u']';
    throw SettingsFileError{{FailureKind::SectionTooLarge, 0, std::move(detail)}};
  }
  Section section{.begin = header->begin,
                  .bytes = source_.Read(header->begin, end - header->begin),
                  .inFile = true,
                  .name = {}};
  const std::string_view bytes = section.bytes;
  section.name =
      ParseLine(bytes.substr(0, FindLineEnd(bytes, 0, encoding_).contentEnd), encoding_).name;
  // Key lines are counted before they are noted, so that the table is made once at its size.
  auto forEachKeyLine = [&](auto&& note) {
    for (std::size_t begin = 0; begin < bytes.size();) {
      const LineBounds line = FindLineEnd(bytes, begin, encoding_);
      if (ParseLine(bytes.substr(begin, line.contentEnd - begin), encoding_).kind ==
          ParsedLine::Kind::Key) {
        note(begin);
      }
      begin = line.end;
    }
  };
  std::size_t keyCount = 0;
  forEachKeyLine([&](std::size_t) { ++keyCount; });
  section.keyLines.reserve(keyCount);
  forEachKeyLine(
      [&](std::size_t begin) { section.keyLines.push_back(static_cast<std::uint32_t>(begin)); });
  return &splitSections_.emplace(header->begin, std::move(section)).first->second;
}

IniDocument::Section& IniDocument::AppendSection(std::string encodedHeader) {
  if (addedSections_.empty()) {
    textEndsOpen_ = TextEndsOpen();
  }
  // A name that was missing may now be this section.
  std::erase_if(sectionLookups_, [](const auto& lookup) { return lookup.second == nullptr; });
  const std::size_t unit = UnitSize(encoding_);
  std::string name = encodedHeader.substr(unit, encodedHeader.size() - 2 * unit);
  encodedHeader += LineBreak(encoding_);
  return addedSections_.emplace_back(Section{.begin = source_.size(),
                                             .bytes = std::move(encodedHeader),
                                             .inFile = false,
                                             .name = std::move(name)});
}

std::optional<IniDocument::KeyLine> IniDocument::FindKeyLine(const Section& section,
                                                             std::u16string_view key) const {
  // The file's key lines first, then those that writes added after them.
  for (const bool added : {false, true}) {
    const std::size_t count = added ? section.added.size() : section.keyLines.size();
    for (std::size_t index = 0; index < count; ++index) {
      const KeyLine line{added, index};
      if (NameMatches(ParseLine(KeyLineContent(section, line), encoding_).name, key, encoding_)) {
        return line;
      }
    }
  }
  return std::nullopt;
}

std::string_view IniDocument::KeyLineContent(const Section& section, KeyLine line) const {
  if (line.added) {
    return section.added[line.index];
  }
  if (const auto rewritten = section.rewritten.find(line.index);
      rewritten != section.rewritten.end()) {
    return rewritten->second;
  }
  const std::size_t begin = section.keyLines[line.index];
  return std::string_view(section.bytes)
      .substr(begin, OriginalLineEnd(section, begin).contentEnd - begin);
}

LineBounds IniDocument::OriginalLineEnd(const Section& section, std::size_t begin) const {
  return FindLineEnd(section.bytes, begin, encoding_);
}

std::size_t IniDocument::InsertionLine(const Section& section) const {
  return section.keyLines.empty() ? 0 : section.keyLines.back();
}

std::size_t IniDocument::InsertionPoint(const Section& section) const {
  return OriginalLineEnd(section, InsertionLine(section)).end;
}

bool IniDocument::TextEndsOpen() const {
  const std::size_t unit = UnitSize(encoding_);
  if (textEnd_ == textBegin_) {
    return textBegin_ > 0;
  }
  std::array<char, 2> last{};
  return !EndsWithLineBreak(source_.ReadAt(textEnd_ - unit, std::span(last).first(unit)),
                            encoding_);
}

bool IniDocument::EndsText(const Section& section, std::size_t begin) const {
  return section.inFile && section.begin + section.bytes.size() == textEnd_ &&
         OriginalLineEnd(section, begin).contentEnd == section.bytes.size();
}

bool IniDocument::HalfUnitRemains() const {
  if (textEnd_ == source_.size()) {
    return false;
  }
  if (splitSections_.empty()) {
    return true;
  }
  const Section& last = splitSections_.rbegin()->second;
  return last.keyLines.empty() || !last.rewritten.contains(last.keyLines.size() - 1) ||
         !EndsText(last, last.keyLines.back());
}

bool IniDocument::WouldFollowHalfUnit(const Section* section) const {
  // A new section goes at the file's end, after it.
  return HalfUnitRemains() && (section == nullptr || EndsText(*section, InsertionLine(*section)));
}
