#pragma once

#include <array>
#include <string_view>

struct BsChannelPreset {
  std::u16string_view key;
  std::u16string_view text;
};

// The presets written to "Channel_B", in order; how many there are is how many stand here.
// Each text: 1, the BS channel number, the carrier frequency in MHz (upper 16 bits) with the
// transport stream id (lower 16 bits), the channel number again, four zeros, the name.
inline constexpr auto kBsChannelPresets = std::to_array<BsChannelPreset>({
    {u"Entry00", u"1\\n101\\n786186481\\n101\\n0\\n0\\n0\\n0\\nNHK BS1"},
    {u"Entry01", u"1\\n102\\n786186481\\n102\\n0\\n0\\n0\\n0\\nNHK BS2"},
    {u"Entry02", u"1\\n103\\n786186482\\n103\\n0\\n0\\n0\\n0\\nNHK hi"},
    {u"Entry03", u"1\\n141\\n783696080\\n141\\n0\\n0\\n0\\n0\\nBS日テレ"},
    {u"Entry04", u"1\\n151\\n768557072\\n151\\n0\\n0\\n0\\n0\\nBS朝日"},
    {u"Entry05", u"1\\n161\\n768557073\\n161\\n0\\n0\\n0\\n0\\nBS-i"},
    {u"Entry06", u"1\\n171\\n771113009\\n171\\n0\\n0\\n0\\n0\\nBSジャパン"},
    {u"Entry07", u"1\\n181\\n783696081\\n181\\n0\\n0\\n0\\n0\\nBSフジ"},
    {u"Entry08", u"1\\n191\\n771113008\\n191\\n0\\n0\\n0\\n0\\nWOWOW"},
    {u"Entry09", u"1\\n200\\n778584209\\n200\\n0\\n0\\n0\\n0\\nスター・チャンネル"},
    {u"Entry10", u"1\\n211\\n778584208\\n211\\n0\\n0\\n0\\n0\\nBS11"},
    {u"Entry11", u"1\\n222\\n778584210\\n222\\n0\\n0\\n0\\n0\\nTwellV"},
});
