#include "text/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "text/ByteOrderMark.h"

namespace {

// A byte that is not kept as a character is carried as U+DC00 + byte, a lone low surrogate that
// no valid text contains.
constexpr char16_t kEscapeBase = 0xDC00;

char16_t Escape(char byte) {
  return static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(byte));
}
bool IsEscape(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDCFF;
}
bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsCp932TrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// One iconv conversion, closed when it goes out of scope. On a system without a CP932
// converter every conversion fails, so non-ASCII bytes are escaped rather than lost.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (IsOpen()) {
      iconv_close(handle_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts one character; empty when iconv rejects it or it is incomplete.
  std::optional<std::string> Convert(std::string_view input) {
    if (!IsOpen()) {
      return std::nullopt;
    }
    // A failed call may leave the descriptor mid-character, so start clean each time.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char output[16];
    // iconv never writes through its input pointer; the parameter is just not const.
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output;
    std::size_t outLeft = sizeof output;
    if (iconv(handle_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(output, out);
  }

 private:
  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t handle_;
};

std::string LittleEndianBytes(char16_t unit) {
  return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

// Code page 932 one character at a time, keeping only what survives the trip both ways: glibc
// reads a few codes that it writes differently (0xED40 reads as U+7E8A, which it writes as
// 0xFA5C) and writes best-fit bytes for some characters (U+00A5 as 0x5C, the backslash).
class Cp932Codec {
 public:
  std::optional<char16_t> Decode(std::string_view character) {
    const std::optional<std::string> utf16 = toUtf16_.Convert(character);
    if (!utf16 || utf16->size() != 2) {
      return std::nullopt;
    }
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>((*utf16)[0]) |
                                            static_cast<unsigned char>((*utf16)[1]) << 8);
    if (IsSurrogate(unit) || fromUtf16_.Convert(*utf16) != character) {
      return std::nullopt;
    }
    return unit;
  }

  std::optional<std::string> Encode(char16_t unit) {
    const std::string utf16 = LittleEndianBytes(unit);
    std::optional<std::string> bytes = fromUtf16_.Convert(utf16);
    if (!bytes || toUtf16_.Convert(*bytes) != utf16) {
      return std::nullopt;
    }
    return bytes;
  }

 private:
  Iconv toUtf16_{"UTF-16LE", "CP932"};
  Iconv fromUtf16_{"CP932", "UTF-16LE"};
};

std::u16string DecodeCp932(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  std::optional<Cp932Codec> codec;  // opened only once a non-ASCII byte turns up
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[position]);
    if (byte < 0x80) {
      text.push_back(byte);
      ++position;
      continue;
    }
    if (!codec) {
      codec.emplace();
    }
    const std::size_t next = NextCharacter(bytes, position, TextEncoding::Cp932);
    const std::string_view character = bytes.substr(position, next - position);
    if (const std::optional<char16_t> unit = codec->Decode(character)) {
      text.push_back(*unit);
    } else {
      for (const char c : character) {
        text.push_back(Escape(c));
      }
    }
    position = next;
  }
  return text;
}

std::optional<std::string> EncodeCp932(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::optional<Cp932Codec> codec;
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes.push_back(static_cast<char>(unit));
    } else if (IsEscape(unit)) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
    } else if (IsSurrogate(unit)) {
      return std::nullopt;  // code page 932 has nothing beyond the 16-bit range
    } else {
      if (!codec) {
        codec.emplace();
      }
      const std::optional<std::string> character = codec->Encode(unit);
      if (!character) {
        return std::nullopt;
      }
      bytes += *character;
    }
  }
  return bytes;
}

struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;
};

// The valid UTF-8 sequence at position, or empty: no overlong forms, no surrogates, nothing past
// U+10FFFF.
std::optional<Utf8Sequence> ReadUtf8Sequence(std::string_view bytes, std::size_t position) {
  const auto lead = static_cast<unsigned char>(bytes[position]);
  if (lead < 0x80) {
    return Utf8Sequence{lead, 1};
  }
  std::size_t length = 0;
  char32_t smallest = 0;  // anything below is an overlong form
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  char32_t codePoint = lead & (0x7F >> length);
  if (bytes.size() - position < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[position + i]);
    if ((byte & 0xC0) != 0x80) {
      return std::nullopt;
    }
    codePoint = codePoint << 6 | (byte & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Sequence{codePoint, length};
}

void AppendUtf8(std::string& bytes, char32_t codePoint) {
  if (codePoint < 0x80) {
    bytes.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | codePoint >> 6));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | codePoint >> 12));
    bytes.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | codePoint >> 18));
    bytes.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t position = 0; position + 1 < bytes.size(); position += 2) {
    text.push_back(CodeUnitAt(bytes, position, TextEncoding::Utf16Le));
  }
  return text;
}

std::string EncodeUtf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes += LittleEndianBytes(unit);
  }
  return bytes;
}

}  // namespace

DetectedEncoding DetectEncoding(std::string_view fileBytes) {
  if (fileBytes.starts_with(kUtf16LeMark)) {
    return {TextEncoding::Utf16Le, kUtf16LeMark.size()};
  }
  return {TextEncoding::Cp932, 0};
}

std::u16string Decode(std::string_view bytes, TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le ? DecodeUtf16Le(bytes) : DecodeCp932(bytes);
}

std::optional<std::string> Encode(std::u16string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf16Le) {
    return EncodeUtf16Le(text);
  }
  std::optional<std::string> bytes = EncodeCp932(text);
  // Escaped bytes written next to each other or to a character can read back as something else
  // (an escaped lead byte followed by "A" is a kanji), so text that holds any is read back.
  if (bytes && std::ranges::any_of(text, IsEscape) && DecodeCp932(*bytes) != text) {
    return std::nullopt;
  }
  return bytes;
}

std::size_t NextCharacter(std::string_view bytes, std::size_t position, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf16Le) {
    return std::min(position + 2, bytes.size());
  }
  if (position + 1 < bytes.size() && IsCp932LeadByte(static_cast<unsigned char>(bytes[position])) &&
      IsCp932TrailByte(static_cast<unsigned char>(bytes[position + 1]))) {
    return position + 2;
  }
  return position + 1;
}

char16_t CodeUnitAt(std::string_view bytes, std::size_t position, TextEncoding encoding) {
  const auto low = static_cast<unsigned char>(bytes[position]);
  if (encoding != TextEncoding::Utf16Le || position + 1 >= bytes.size()) {
    return low;
  }
  return static_cast<char16_t>(low | static_cast<unsigned char>(bytes[position + 1]) << 8);
}

// UTF-8 with U+DC80..U+DCFF as the raw bytes FromUtf8 escaped (it never escapes ASCII); any other
// lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
    } else if (!IsSurrogate(unit)) {
      AppendUtf8(bytes, unit);
    } else {
      AppendUtf8(bytes, 0xFFFD);
    }
  }
  return bytes;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    const std::optional<Utf8Sequence> sequence = ReadUtf8Sequence(bytes, position);
    if (!sequence) {
      text.push_back(Escape(bytes[position]));  // and try again at the next byte
      ++position;
    } else if (sequence->codePoint >= 0x10000) {
      const char32_t offset = sequence->codePoint - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
      position += sequence->length;
    } else {
      text.push_back(static_cast<char16_t>(sequence->codePoint));
      position += sequence->length;
    }
  }
  return text;
}
