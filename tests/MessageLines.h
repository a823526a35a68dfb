#pragma once

#include <string>
#include <string_view>
#include <vector>

// A message's lines, as the box or the terminal shows them one under the other.
inline std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(u'\n', from);
    lines.emplace_back(text.substr(from, end - from));
    if (end == std::u16string_view::npos) {
      return lines;
    }
    from = end + 1;
  }
}
