#include "channels/ChannelOperations.h"

#include "channels/BsChannelPresets.h"
#include "settings/ChannelEntry.h"
#include "settings/ChannelSections.h"

namespace {

constexpr int kOldChannelCount = 20;

// The old text is taken over, so that a long entry is not held three times at once: as read, as
// parsed and as formatted.
std::u16string MigratedEntryText(std::u16string oldText) {
  if (oldText.empty()) {
    return {};
  }
  OldChannelEntry old = ParseOldChannelEntry(oldText);
  std::u16string().swap(oldText);
  ChannelEntry entry;
  entry.Number1 = old.Number1;
  entry.Number2 = old.Number2;
  entry.Number3 = old.Number3;
  entry.Name = std::move(old.Name);
  return FormatChannelEntry(entry);
}

}  // namespace

void MigrateChannelList(SettingsFile& settings) {
  for (int index = 0; index < kOldChannelCount; ++index) {
    const std::u16string key = EntryKey(index);
    // An empty old entry is written too, so that the new list never keeps a stale channel.
    const std::u16string text = MigratedEntryText(settings.Read(kOldChannelSection, key));
    settings.Write(kChannelSectionA, key, text);
  }
  settings.Save();
}

void WriteBsChannelPresets(SettingsFile& settings) {
  for (const BsChannelPreset& preset : kBsChannelPresets) {
    settings.Write(kChannelSectionB, preset.key, preset.text);
  }
  settings.Save();
}
