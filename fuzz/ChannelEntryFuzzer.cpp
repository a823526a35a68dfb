// Parses any text as an old channel entry, formats the new entry made from it and parses that
// again: the three numbers and the name must come back. The new layout puts five zero fields
// between the third number and the name, so the second parse sees them at the front of the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ChannelEntry.h"
#include "text/TextEncoding.h"

namespace {

// The first byte picks how the rest becomes text: as UTF-8 (easy for the fuzzer to steer towards
// digits and separators) or as raw UTF-16 units (any unit at all, lone surrogates included).
std::u16string TextFrom(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return {};
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    return FromUtf8(rest);
  }
  std::u16string units;
  for (std::size_t position = 0; position + 1 < rest.size(); position += 2) {
    units.push_back(CodeUnitAt(rest, position, TextEncoding::Utf16Le));
  }
  return units;
}

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const OldChannelEntry old = ParseOldChannelEntry(TextFrom(data, size));
  // A name ends at a line feed, so a parsed name never holds one.
  Check(old.Name.find(u'\n') == std::u16string::npos);

  const std::u16string formatted = FormatChannelEntry(
      {.Number1 = old.Number1, .Number2 = old.Number2, .Number3 = old.Number3, .Name = old.Name});
  const OldChannelEntry again = ParseOldChannelEntry(formatted);
  Check(again.Number1 == old.Number1);
  Check(again.Number2 == old.Number2);
  Check(again.Number3 == old.Number3);
  Check(again.Name == u"0\\n0\\n0\\n0\\n0\\n" + old.Name);
  return 0;
}
