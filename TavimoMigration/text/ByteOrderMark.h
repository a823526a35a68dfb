#pragma once

#include <string_view>

// The byte-order marks a settings file may start with. Only UTF-16 LE's says how a settings file is
// stored (the profile routines know no other); the other two are told apart so that a file in
// either is refused by name rather than misread.
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
