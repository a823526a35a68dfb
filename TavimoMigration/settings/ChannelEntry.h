#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One channel in the layout of versions up to v1.16 Rev.1: "%d\n%d\n%d\n" and the name, where each
// "\n" is the two characters backslash and n.
struct OldChannelEntry {
  std::int32_t Number1 = 0;
  std::int32_t Number2 = 0;
  std::int32_t Number3 = 0;
  std::u16string Name;

  friend bool operator==(const OldChannelEntry&, const OldChannelEntry&) = default;
};

// One channel in the new layout: eight numbers and the name, joined by the same separator.
struct ChannelEntry {
  std::int32_t Number1 = 0;
  std::int32_t Number2 = 0;
  std::int32_t Number3 = 0;
  std::int32_t Number4 = 0;
  std::int32_t Number5 = 0;
  std::int32_t Number6 = 0;
  std::int32_t Number7 = 0;
  std::int32_t Number8 = 0;
  std::u16string Name;

  friend bool operator==(const ChannelEntry&, const ChannelEntry&) = default;
};

// Fields the text does not reach stay 0 or empty.
OldChannelEntry ParseOldChannelEntry(std::u16string_view text);
std::u16string FormatChannelEntry(const ChannelEntry& entry);
// "Entry%02d": index 0 gives "Entry00".
std::u16string EntryKey(int index);
