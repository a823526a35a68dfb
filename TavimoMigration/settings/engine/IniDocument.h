#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/engine/ByteSource.h"
#include "settings/engine/IniSyntax.h"
#include "text/TextEncoding.h"

// What became of a write. A refused one changed nothing.
enum class WriteResult {
  Written,
  // It cannot be stored: Windows would write it and then not find it (a name or value that does
  // not read back as given), or the file's encoding cannot hold it.
  NotStorable,
  // It would add a line after the half unit that ends a UTF-16LE file of an odd byte count: the
  // line would be out of step and read as other text.
  AfterHalfUnit,
};

// A settings file being edited: reads and writes values the way the Windows profile routines do,
// and gives back the file's bytes with every line that no write changed exactly as it was.
//
// Nothing is read when the file is loaded. Looking for a section reads the file a window at a
// time, going from one header line to the next until the section's name turns up; that section
// alone is read into memory, and only the names and values a lookup needs are decoded. The rest
// of the file stays where it is, and a save copies it from there.
//
// The half unit: a UTF-16LE file of an odd byte count ends in half a code unit, which is no
// character. The text ends before it (textEnd_), so no line, name or value holds it. It stays the
// file's last byte until a write replaces the line it ends (the text's last line, when that has
// no line ending), which takes it away; a write that would add a line after it is refused.
class IniDocument {
 public:
  // How much of the file a section lookup reads at a time, in the tool.
  static constexpr std::size_t kScanWindow = 64 * 1024;

  // The whole file; an empty one is a new file, which is created in code page 932. A lookup reads
  // scanWindow bytes at a time; tests and the fuzzer use a few bytes, which must give the same as
  // the tool's. Throws std::invalid_argument unless scanWindow is even and not 0: an empty window
  // would never move on, and an odd one would cut a UTF-16LE unit between two windows.
  explicit IniDocument(ByteSource source, std::size_t scanWindow = kScanWindow);

  // Section and key names lose their outer spaces and match without regard to ASCII case; the
  // first match wins. Missing sections and keys read as the empty text.
  std::u16string Read(std::u16string_view section, std::u16string_view key);
  // Writes the value as given, or refuses it.
  WriteResult Write(std::u16string_view section, std::u16string_view key,
                    std::u16string_view value);

  // The file as it is now: stretches of the loaded file and bytes held in memory, to be written
  // one after the other. Reads nothing.
  std::vector<FilePiece> Pieces() const;
  // The same, joined (reading the file's stretches from the source).
  std::string Bytes() const;

  TextEncoding encoding() const { return encoding_; }
  const ByteSource& source() const { return source_; }

 private:
  class PieceList;

  // A section that a lookup went into, or that a write added at the end of the file. Its bytes
  // are in memory; only its key lines are noted, by where they start, so that a section of
  // millions of other lines (blank, comments) costs no more than its bytes.
  struct Section {
    std::uint64_t begin;  // where its header line starts in the file; the file's size if added
    std::string bytes;    // from its header line to the next header line (or the text's end)
    bool inFile;          // bytes are the file's, not a section added by a write
    std::string name;     // as encoded in the file
    std::vector<std::uint32_t> keyLines{};           // where each key line starts in bytes
    std::map<std::size_t, std::string> rewritten{};  // key line index to its new content
    std::vector<std::string> added{};  // new key lines (content), after the last key line
  };
  // Which key line a lookup found: one of keyLines, or one of added.
  struct KeyLine {
    bool added;
    std::size_t index;
  };
  struct HeaderLine {
    std::uint64_t begin;    // where the line starts in the file
    std::uint64_t bracket;  // where its "[" is
  };

  // The first header line whose "[" is at or after from, of the section name (of any section when
  // name is null). blankLineStart: where from's line starts, when only blanks stand before from on
  // it; none when anything else does.
  std::optional<HeaderLine> FindHeaderLine(std::uint64_t from,
                                           std::optional<std::uint64_t> blankLineStart,
                                           const std::u16string_view* name) const;
  // Whether the header line whose "[" is at bracket of window (read from windowBegin) names name.
  bool HeaderNames(std::string_view window, std::uint64_t windowBegin, std::size_t bracket,
                   std::u16string_view name) const;
  // The header line's content from its "[" on, however long.
  std::string HeaderContent(std::uint64_t bracket) const;
  Section* FindSection(std::u16string_view name);
  Section* SplitFirstSectionNamed(std::u16string_view name);
  Section& AppendSection(std::string encodedHeader);  // "[name]"
  // Whether the text's last line has no ending, so that a section added after it must start with
  // one. A text of nothing but the byte-order mark counts: Windows starts what it adds to a
  // UTF-16LE file of its mark alone with a line break.
  bool TextEndsOpen() const;
  // Puts the section's bytes as they are now in pieces: its lines, rewritten ones replaced, added
  // ones inserted.
  void PutSectionPieces(PieceList& pieces, const Section& section) const;
  // The first key line of the section named key, or none.
  std::optional<KeyLine> FindKeyLine(const Section& section, std::u16string_view key) const;
  std::string_view KeyLineContent(const Section& section, KeyLine line) const;
  // Where the section's original key line (or header line) ends, its ending included.
  LineBounds OriginalLineEnd(const Section& section, std::size_t begin) const;
  // The line new key lines go after: the section's last key line, or its header line.
  std::size_t InsertionLine(const Section& section) const;
  // Where new key lines go in the section's bytes: after InsertionLine.
  std::size_t InsertionPoint(const Section& section) const;
  // Whether the half unit is still the file's last byte, and whether lines that a write adds (to
  // section, or in a new section when null) would follow it.
  bool HalfUnitRemains() const;
  bool WouldFollowHalfUnit(const Section* section) const;
  // Whether the section's line at begin is the text's last line and has no ending: the half unit
  // ends it.
  bool EndsText(const Section& section, std::size_t begin) const;

  ByteSource source_;
  std::size_t scanWindow_;
  TextEncoding encoding_;
  std::uint64_t textBegin_;    // after the byte-order mark
  std::uint64_t textEnd_;      // the source's size, less the half unit
  bool textEndsOpen_ = false;  // TextEndsOpen(), found when a write first adds a section
  // The sections of the file that lookups went into, by where they start.
  std::map<std::uint64_t, Section> splitSections_;
  // Sections that writes added at the end of the file, in order.
  std::deque<Section> addedSections_;
  // Each section name asked for, and the section found for it, if any.
  std::vector<std::pair<std::u16string, Section*>> sectionLookups_;
};
