#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of a text between separators.
inline std::vector<std::u16string> SplitAt(std::u16string_view text,
                                           std::u16string_view separator) {
  std::vector<std::u16string> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(separator, from);
    pieces.emplace_back(text.substr(from, end - from));
    if (end == std::u16string_view::npos) {
      return pieces;
    }
    from = end + separator.size();
  }
}

// A message's lines, as the box or the terminal shows them one under the other.
inline std::vector<std::u16string> Lines(std::u16string_view text) {
  return SplitAt(text, u"\n");
}

// A failure's message in its parts, set apart by blank lines: what failed, the cause, what to do,
// where the file is.
inline std::vector<std::u16string> Parts(std::u16string_view text) {
  return SplitAt(text, u"\n\n");
}
