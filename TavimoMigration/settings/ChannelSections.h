#pragma once

#include <string_view>

// The sections of the settings file that hold the channel lists.
inline constexpr std::u16string_view kOldChannelSection = u"Channel";  // layout up to v1.16 Rev.1
inline constexpr std::u16string_view kChannelSectionA = u"Channel_A";
inline constexpr std::u16string_view kChannelSectionB = u"Channel_B";
