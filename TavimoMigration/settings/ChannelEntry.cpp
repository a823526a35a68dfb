#include "settings/ChannelEntry.h"

#include <string>

#include "text/DecimalText.h"

namespace {

// The separator between fields: a backslash followed by a small n, not a line feed.
constexpr std::u16string_view kSeparator = u"\\n";

// The white space the old tuner skipped before a number. U+0085 and U+FEFF are deliberately
// missing: they stop the number like any other character.
bool IsWhiteSpace(char16_t c) {
  return (c >= u'\u0009' && c <= u'\u000D') || c == u'\u0020' || c == u'\u00A0' || c == u'\u1680' ||
         (c >= u'\u2000' && c <= u'\u200A') || c == u'\u2028' || c == u'\u2029' || c == u'\u202F' ||
         c == u'\u205F' || c == u'\u3000';
}

// ASCII only: full-width digits end a number.
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Reads one number from the front of `rest` and removes it. On failure `value` and `rest` are
// left as they were. Digits wrap modulo 2^32 instead of clamping, so "4294967295" reads as -1.
bool ReadNumber(std::u16string_view& rest, std::int32_t& value) {
  std::size_t pos = 0;
  while (pos < rest.size() && IsWhiteSpace(rest[pos])) {
    ++pos;
  }
  bool negative = false;
  if (pos < rest.size() && (rest[pos] == u'+' || rest[pos] == u'-')) {
    negative = rest[pos] == u'-';
    ++pos;
  }
  if (pos == rest.size() || !IsDigit(rest[pos])) {
    return false;
  }
  // Unsigned arithmetic wraps by definition, so long digit runs cannot overflow.
  std::uint32_t magnitude = 0;
  while (pos < rest.size() && IsDigit(rest[pos])) {
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(rest[pos] - u'0');
    ++pos;
  }
  const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
  value = static_cast<std::int32_t>(bits);  // Modulo 2^32 since C++20.
  rest.remove_prefix(pos);
  return true;
}

// The separator has to follow the number at once; no white space is skipped before it.
bool ReadSeparator(std::u16string_view& rest) {
  if (!rest.starts_with(kSeparator)) {
    return false;
  }
  rest.remove_prefix(kSeparator.size());
  return true;
}

}  // namespace

OldChannelEntry ParseOldChannelEntry(std::u16string_view text) {
  OldChannelEntry entry;
  std::u16string_view rest = text;
  for (std::int32_t* number : {&entry.Number1, &entry.Number2, &entry.Number3}) {
    if (!ReadNumber(rest, *number) || !ReadSeparator(rest)) {
      return entry;
    }
  }
  // The name keeps everything up to a line feed, separators and leading spaces included; an
  // empty remainder simply leaves it empty.
  entry.Name = rest.substr(0, rest.find(u'\n'));
  return entry;
}

std::u16string FormatChannelEntry(const ChannelEntry& entry) {
  std::u16string text;
  for (std::int32_t number : {entry.Number1, entry.Number2, entry.Number3, entry.Number4,
                              entry.Number5, entry.Number6, entry.Number7, entry.Number8}) {
    text += DecimalText(number);
    text += kSeparator;
  }
  text += entry.Name;
  return text;
}

std::u16string EntryKey(int index) {
  return u"Entry" + DecimalText(index, 2);
}
