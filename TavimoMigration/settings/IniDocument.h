#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/FileBytes.h"
#include "settings/TextEncoding.h"

// A settings file in memory: reads and writes values the way the Windows profile routines do,
// and gives back the file's bytes with every line that no write changed exactly as it was.
//
// Nothing is looked at when the file is loaded. Looking for a section goes from one header line
// to the next until the section's name turns up; that section alone is split into lines, and
// only the names and values a lookup needs are decoded. Everything else is given back as the
// bytes that were read.
class IniDocument {
 public:
  // The whole file; an empty one is a new file, which is created in code page 932.
  explicit IniDocument(FileBytes fileBytes);

  // Section and key names lose their outer spaces and match without regard to ASCII case; the
  // first match wins. Missing sections and keys read as the empty text.
  std::u16string Read(std::u16string_view section, std::u16string_view key);
  // Writes the value as given. False, and nothing changed, when a name could not be found again
  // or the value or a name cannot be stored in this file.
  bool Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // The file as it is now, in pieces to be written one after the other.
  std::vector<std::string_view> Pieces() const;
  std::string Bytes() const;

  TextEncoding encoding() const { return encoding_; }
  // How much of the file a section lookup reads at a time.
  static constexpr std::size_t kScanWindow = 64 * 1024;
  // True when part of the file could not be read after all: then nothing made from it may be
  // saved.
  bool damaged() const { return bytes_.damaged(); }
  // What the document was made from: the untouched pieces are views into it.
  const FileBytes& bytes() const { return bytes_; }

 private:
  struct Line {
    std::string_view content;  // without its line ending
    std::string_view ending;   // empty only on a last line without one
  };
  // A line that holds a key, found when its section is split, so that looking for a key parses
  // no other line: a name of ASCII characters is known by the hash of its case-folded letters.
  struct KeyLine {
    std::size_t line;
    std::optional<std::uint64_t> asciiNameHash;  // none for a name with other characters
  };
  // A section that a lookup went into, split into lines; its first line is the header.
  struct Section {
    std::string_view name;  // as encoded in the file
    std::size_t end;        // where it ends in text_; text_.size() for a section added at the end
    std::vector<Line> lines;
    std::vector<KeyLine> keys{};  // in line order
  };
  struct HeaderLine {
    std::size_t begin;    // where the line starts in text_, or text_.size() for no line
    std::size_t bracket;  // where its "[" is
  };

  // The first header line that starts at or after from.
  HeaderLine FindHeaderLine(std::size_t from) const;
  // The first header line of the section name. The file is read a window at a time, and only a
  // "[" that the window cannot rule out is looked at in the text itself: most headers are other
  // sections', and the pages that hold them are never touched.
  HeaderLine FindHeaderLineOf(std::u16string_view name) const;
  std::string_view HeaderName(HeaderLine header) const;  // as encoded in the file
  Section* FindSection(std::u16string_view name);
  Section* SplitFirstSectionNamed(std::u16string_view name);
  // A UTF-16LE file with an odd byte count ends in half a unit: a line added after it would be
  // out of step and read as other text, so such a write is refused.
  bool EndsInHalfUnit() const;
  Section& AppendSection(std::string encodedHeader);  // "[name]"
  // The first line in the section that holds the key, or lines.size().
  std::size_t FindKeyLine(const Section& section, std::u16string_view key) const;
  // Notes the line as the section's last key line if it holds a key.
  void NoteKey(Section& section, std::size_t line) const;
  std::string_view Store(std::string bytes);

  FileBytes bytes_;
  TextEncoding encoding_;
  std::string_view byteOrderMark_;
  std::string_view text_;  // the file after its byte-order mark
  // The sections of the file that lookups went into, by where they start in text_.
  std::map<std::size_t, Section> splitSections_;
  // Sections that writes added at the end of the file, in order.
  std::deque<Section> addedSections_;
  // Each section name asked for, and the section found for it, if any.
  std::vector<std::pair<std::u16string, Section*>> sectionLookups_;
  // The bytes of new and rewritten lines; a deque keeps them in place as it grows.
  std::deque<std::string> written_;
};
