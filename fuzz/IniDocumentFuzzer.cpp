// Loads arbitrary bytes as a settings file, applies a few writes decoded from the end of the fuzz
// input and checks what a user relies on: nothing crashes; a refused write changes nothing; every
// accepted write reads back as the value the profile routines read from a line holding it (blanks
// trimmed, one pair of outer quotes taken off; a comment key reads as nothing), before and after
// the saved bytes are loaded again; every other key reads as it did; every line that no write
// touched keeps its bytes and its place; loading and saving without writes gives back the very same
// bytes. The same file is also read through a window of a few bytes, so that every header and line
// meets window edges: each lookup, write and save must give exactly what the tool's window gives.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "settings/engine/IniDocument.h"
#include "settings/posix/DiskCalls_posix.h"
#include "text/TextEncoding.h"

namespace {

// Names and values that reach the engine's special cases: the sections and keys the tool uses,
// other letter cases, code page 932 characters whose trail byte is "\" or "]", escaped bytes,
// blanks and quotes that reading takes off, comments, and text that must be refused or cannot be
// stored in some encodings.
constexpr std::u16string_view kSections[] = {
    u"Channel", u"Channel_A",  u"cHANNEL_a", u"Channel_B", u"S",     u"\u8868",
    u"\u2010",  u"セクション", u"a b",       u"x]y",       u" lead", u"[",
    u"\xDC81",  u"\u00A5",     u"\u20AC",    u"",          u"\vS",   u"S\t",
};
constexpr std::u16string_view kKeys[] = {
    u"Entry00", u"entry00", u"Entry19", u"k",  u"K",  u"a=b", u"[k",  u";k",
    u"\u8868",  u"\xDC80",  u"k\r",     u"k ", u"ｋ", u"",    u" ;k", u"\vk",
};
constexpr std::u16string_view kValues[] = {
    u"",
    u"v",
    u" padded\t",
    u"\"q\"",
    u"'",
    u"''",
    u"1\\n2\\n3\\nname",
    u"BS日テレ",
    u"\u00A5",
    u"\u20AC",
    u"a\r",
    u"\r",
    u"a\nb",
    u"\xD800",
    u"\xDC81"  // an escaped lead byte, then "A": together they would read as one character
    u"A",
    u"\U0001F600",
    u"=",
    u"[x]",
    u"\"",
    u"\t",
    u"\v v \v",
    u" ' q ' ",
};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// One of the table's texts, or a short text made of the input: mostly ASCII, sometimes any unit.
template <std::size_t N>
std::u16string ConsumeText(FuzzedDataProvider& input, const std::u16string_view (&table)[N]) {
  const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, N);
  if (choice < N) {
    return std::u16string(table[choice]);
  }
  std::u16string text(input.ConsumeIntegralInRange<std::size_t>(0, 6), u'\0');
  for (char16_t& unit : text) {
    const auto low = input.ConsumeIntegral<std::uint8_t>();
    unit = low < 0xC0 ? static_cast<char16_t>(low & 0x7F) : input.ConsumeIntegral<char16_t>();
  }
  return text;
}

char16_t FoldAsciiCase(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Names match without regard to ASCII case; this is the one spelling of each.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  std::ranges::transform(folded, folded.begin(), FoldAsciiCase);
  return folded;
}

std::u16string_view Trimmed(std::u16string_view text, std::u16string_view blanks) {
  const std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::u16string_view::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(blanks) + 1 - begin);
}

// What reading trims in the file: space, tab and vertical tab.
std::u16string_view TrimBlanks(std::u16string_view text) {
  return Trimmed(text, u" \t\v");
}

// A name as the routines take it from their caller: without outer spaces, and only those.
std::u16string LookedUp(std::u16string_view name) {
  return std::u16string(Trimmed(name, u" "));
}

// What reading gives for a line holding the value as written.
std::u16string ValueAsRead(std::u16string_view value) {
  std::u16string_view text = TrimBlanks(value);
  if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
      text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return std::u16string(text);
}

struct Line {
  std::string_view content;
  std::string_view ending;  // LF, CR, or CR LF; empty only on a last line without one
};

// Lines end at a line feed or a carriage return (a whole 16-bit unit in UTF-16LE); CR LF is one
// ending. Written here without the engine's code.
std::vector<Line> SplitLines(std::string_view text, TextEncoding encoding) {
  const std::size_t unit = encoding == TextEncoding::Utf16Le ? 2 : 1;
  const auto isUnit = [&](std::size_t at, char c) {
    return at + unit <= text.size() && text[at] == c && (unit == 1 || text[at + 1] == '\0');
  };
  std::vector<Line> lines;
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size(); at += unit) {
    if (isUnit(at, '\n') || isUnit(at, '\r')) {
      const std::size_t end =
          isUnit(at, '\r') && isUnit(at + unit, '\n') ? at + 2 * unit : at + unit;
      lines.push_back({text.substr(begin, at - begin), text.substr(at, end - at)});
      begin = end;
      at = end - unit;
    }
  }
  if (begin < text.size()) {
    lines.push_back({text.substr(begin), {}});
  }
  return lines;
}

// The text of a line without the blanks around it, still encoded. Blanks, "[", ";" and "=" are
// never part of another character where they can matter here: a code page 932 trail byte
// is 0x40 or above, and a line starts with a whole character.
std::string_view TrimmedLine(std::string_view content, TextEncoding encoding) {
  const std::size_t unit = encoding == TextEncoding::Utf16Le ? 2 : 1;
  content.remove_suffix(content.size() % unit);  // half a unit is no character
  const auto isBlank = [&](std::size_t at) {
    const char16_t c = CodeUnitAt(content, at, encoding);
    return c == u' ' || c == u'\t' || c == u'\v';
  };
  while (!content.empty() && isBlank(0)) {
    content.remove_prefix(unit);
  }
  while (!content.empty() && isBlank(content.size() - unit)) {
    content.remove_suffix(unit);
  }
  return content;
}

bool StartsWith(std::string_view text, char16_t unit, TextEncoding encoding) {
  return !text.empty() && CodeUnitAt(text, 0, encoding) == unit;
}

// Where the first "=" is, or npos; in code page 932 a byte search is exact ("=" is below 0x40).
std::size_t FindEquals(std::string_view text, TextEncoding encoding) {
  if (encoding != TextEncoding::Utf16Le) {
    return text.find('=');
  }
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    if (CodeUnitAt(text, at, encoding) == u'=') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Any line but a blank one, a header or a comment holds a key, with "=" or without.
bool IsKeyLine(const Line& line, TextEncoding encoding) {
  const std::string_view text = TrimmedLine(line.content, encoding);
  return !text.empty() && !StartsWith(text, u'[', encoding) && !StartsWith(text, u';', encoding);
}

// A few of the names a file offers, found roughly: they serve only as names to look up.
void CollectNames(std::string_view body, TextEncoding encoding,
                  std::vector<std::u16string>& sections, std::vector<std::u16string>& keys) {
  constexpr std::size_t kMost = 4;
  for (const Line& line : SplitLines(body, encoding)) {
    const std::string_view text = TrimmedLine(line.content, encoding);
    if (StartsWith(text, u'[', encoding)) {
      if (sections.size() < kMost) {
        const std::u16string name = Decode(text, encoding);
        sections.emplace_back(TrimBlanks(std::u16string_view(name).substr(1, name.find(u']') - 1)));
      }
    } else if (IsKeyLine(line, encoding) && keys.size() < kMost) {
      keys.emplace_back(TrimBlanks(Decode(text.substr(0, FindEquals(text, encoding)), encoding)));
    }
  }
}

struct WrittenValue {
  std::u16string section;  // as last spelled
  std::u16string key;
  std::u16string value;  // as it reads
};

// The headers and key lines that the accepted writes may have made, as the text they start with,
// folded; a header is the whole line. A rewritten line keeps the file's spelling of its key.
struct WrittenNames {
  std::set<std::u16string> headers;
  std::set<std::u16string> keyLineStarts;
};

bool IsWrittenLine(const Line& line, TextEncoding encoding, const WrittenNames& written) {
  const std::u16string text = Folded(Decode(line.content, encoding));
  return written.headers.contains(text) ||
         std::ranges::any_of(written.keyLineStarts,
                             [&](const std::u16string& start) { return text.starts_with(start); });
}

// Every original line is in the output, in order and with its bytes, unless a write replaced it
// with a key line of its own (keeping the line's ending). All other output lines were added by
// writes and end in CR LF. A last line without an ending gets one when lines follow it, and so
// does a UTF-16LE file of its mark alone (an empty line).
void CheckUntouchedLinesKept(std::string_view before, std::string_view after, TextEncoding encoding,
                             const WrittenNames& written) {
  using namespace std::string_view_literals;
  const std::string_view lineBreak = encoding == TextEncoding::Utf16Le ? "\r\0\n\0"sv : "\r\n"sv;
  const std::vector<Line> old = SplitLines(before, encoding);
  const std::vector<Line> now = SplitLines(after, encoding);
  std::size_t next = 0;  // the next original line to find
  for (std::size_t index = 0; index < now.size(); ++index) {
    const Line& line = now[index];
    if (next < old.size()) {
      const Line& original = old[next];
      const bool endingKept =
          line.ending == original.ending ||
          (original.ending.empty() && next + 1 == old.size() && line.ending == lineBreak);
      // A write replaces only a key line; lines are added after a section's last key line or
      // its header, so an added line never stands right before an original key line.
      const bool replaced = IsKeyLine(original, encoding) && IsWrittenLine(line, encoding, written);
      if (endingKept && (line.content == original.content || replaced)) {
        ++next;
        continue;
      }
    }
    Check(line.ending == lineBreak || (line.ending.empty() && index + 1 == now.size()));
    const bool breakAfterMark =
        index == 0 && before.empty() && encoding == TextEncoding::Utf16Le && line.content.empty();
    Check(breakAfterMark || IsWrittenLine(line, encoding, written));
  }
  Check(next == old.size());
}

// A document read through the tool's window, and its twin read through a tiny one, which must
// answer alike.
class TwinDocuments {
 public:
  TwinDocuments(const ByteSource& source, std::size_t tinyWindow)
      : document_(source), tiny_(source, tinyWindow) {}

  TextEncoding encoding() const { return document_.encoding(); }

  std::u16string Read(std::u16string_view section, std::u16string_view key) {
    std::u16string value = document_.Read(section, key);
    Check(tiny_.Read(section, key) == value);
    return value;
  }
  WriteResult Write(std::u16string_view section, std::u16string_view key,
                    std::u16string_view value) {
    const WriteResult result = document_.Write(section, key, value);
    Check(tiny_.Write(section, key, value) == result);
    return result;
  }
  std::vector<FilePiece> Pieces() const {
    std::vector<FilePiece> pieces = document_.Pieces();
    Check(tiny_.Pieces() == pieces);
    return pieces;
  }
  std::string Bytes() const {
    std::string bytes = document_.Bytes();
    Check(tiny_.Bytes() == bytes);
    return bytes;
  }

 private:
  IniDocument document_;
  IniDocument tiny_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // An even number of bytes, as a window must hold whole UTF-16LE units.
  const std::size_t tinyWindow = 2 * input.ConsumeIntegralInRange<std::size_t>(1, 8);
  struct Write {
    std::u16string section, key, value;
  };
  std::vector<Write> writes(input.ConsumeIntegralInRange<std::size_t>(0, 5));
  for (Write& write : writes) {
    write.section = ConsumeText(input, kSections);
    write.key = ConsumeText(input, kKeys);
    write.value = ConsumeText(input, kValues);
  }
  const std::string file = input.ConsumeRemainingBytesAsString();

  // The file is read where asked, as the tool reads it; the saved bytes are reloaded from memory.
  const int descriptor = ::memfd_create("settings", MFD_CLOEXEC);
  Check(descriptor >= 0 &&
        ::write(descriptor, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
  TwinDocuments document(ByteSource::OfFile(descriptor, file.size(), DiskCalls::Real()),
                         tinyWindow);
  const TextEncoding encoding = document.encoding();
  Check(document.Bytes() == file);

  // What the file's names and those about to be written read as before any write.
  std::vector<std::u16string> sections, keys;
  for (const Write& write : writes) {
    sections.push_back(write.section);
    keys.push_back(write.key);
  }
  const std::size_t bodyBegin = DetectEncoding(file).byteOrderMarkSize;
  CollectNames(std::string_view(file).substr(bodyBegin), encoding, sections, keys);
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> readBefore;
  for (const std::u16string& section : sections) {
    for (const std::u16string& key : keys) {
      readBefore.emplace(std::pair(Folded(LookedUp(section)), Folded(LookedUp(key))),
                         document.Read(section, key));
    }
  }
  Check(document.Bytes() == file);

  std::map<std::pair<std::u16string, std::u16string>, WrittenValue> written;
  WrittenNames writtenNames;
  for (const Write& write : writes) {
    const std::string bytesBefore = document.Bytes();
    if (document.Write(write.section, write.key, write.value) != WriteResult::Written) {
      Check(document.Bytes() == bytesBefore);
      continue;
    }
    const std::u16string section = LookedUp(write.section);
    const std::u16string key = LookedUp(write.key);
    writtenNames.headers.insert(Folded(u"[" + section + u"]"));
    writtenNames.keyLineStarts.insert(Folded(key + u"="));
    if (key.starts_with(u';')) {
      Check(document.Read(write.section, write.key).empty());  // a comment, never found
      continue;
    }
    written[{Folded(section), Folded(key)}] = {section, key, ValueAsRead(write.value)};
    Check(document.Read(write.section, write.key) == ValueAsRead(write.value));
  }

  const std::string saved = document.Bytes();
  // Stretches of the file are where the file holds them.
  std::string joined;
  for (const FilePiece& piece : document.Pieces()) {
    if (const auto* range = std::get_if<SourceRange>(&piece)) {
      joined += file.substr(range->offset, range->size);
    } else {
      joined += std::get<std::string_view>(piece);
    }
  }
  Check(joined == saved);
  Check(saved.starts_with(file.substr(0, bodyBegin)));
  CheckUntouchedLinesKept(std::string_view(file).substr(bodyBegin),
                          std::string_view(saved).substr(bodyBegin), encoding, writtenNames);

  TwinDocuments reloaded(saved, tinyWindow);
  Check(reloaded.encoding() == encoding);
  for (const auto& [names, value] : written) {
    Check(reloaded.Read(value.section, value.key) == value.value);
  }
  for (const auto& [names, value] : readBefore) {
    if (!written.contains(names)) {
      Check(reloaded.Read(names.first, names.second) == value);
    }
  }
  // Loading and saving again changes nothing.
  Check(reloaded.Bytes() == saved);
  ::close(descriptor);
  return 0;
}
