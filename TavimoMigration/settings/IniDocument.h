#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/TextEncoding.h"

// A settings file in memory: reads and writes values the way the Windows profile routines do,
// and gives back the file's bytes with every line that no write changed exactly as it was.
//
// Only section headers are looked at when the file is loaded. A section is split into lines the
// first time a read or write goes into it, and only the names and values a lookup needs are
// decoded; everything else is copied out as the bytes that were read.
class IniDocument {
 public:
  // The whole file; an empty text is a new file, which is created in code page 932.
  explicit IniDocument(std::string fileBytes);

  // Section and key names match without regard to ASCII case; the first match wins. Missing
  // sections and keys read as the empty text.
  std::u16string Read(std::u16string_view section, std::u16string_view key);
  // False, and nothing changed, when a name or the value cannot be stored in this file.
  bool Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // The file as it is now, in pieces to be written one after the other.
  std::vector<std::string_view> Pieces() const;
  std::string Bytes() const;

  TextEncoding encoding() const { return encoding_; }

 private:
  struct Line {
    std::string_view content;  // without its line ending
    std::string_view ending;   // empty only on a last line without one
  };
  struct Section {
    std::string_view name;  // as encoded in the file; unused for the lines before any header
    bool hasHeader = false;
    std::string_view bytes{};   // the original lines, header included, until the section is split
    std::vector<Line> lines{};  // valid once split
    bool split = false;
  };

  Section* FindSection(std::u16string_view name);
  // A UTF-16LE file with an odd byte count ends in half a unit: a line added after it would be
  // out of step and read as other text, so such a write is refused.
  bool EndsInHalfUnit() const;
  Section& AppendSection(std::string encodedHeader);  // "[name]"
  void Split(Section& section);
  // The first line in the section that holds the key, or lines.size().
  std::size_t FindKeyLine(const Section& section, std::u16string_view key) const;
  std::string_view Store(std::string bytes);

  std::string bytes_;
  TextEncoding encoding_;
  std::string_view byteOrderMark_;
  std::vector<Section> sections_;  // the first holds the lines before any header
  // Where each section name asked for was found, if it was.
  std::vector<std::pair<std::u16string, std::optional<std::size_t>>> sectionLookups_;
  // The bytes of new and rewritten lines; a deque keeps them in place as it grows.
  std::deque<std::string> written_;
};
