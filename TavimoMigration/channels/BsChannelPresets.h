#pragma once

#include <array>
#include <string_view>

struct BsChannelPreset {
  std::u16string_view key;
  std::u16string_view text;
};

extern const std::array<BsChannelPreset, 12> kBsChannelPresets;
