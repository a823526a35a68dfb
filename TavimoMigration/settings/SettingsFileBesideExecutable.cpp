#include "settings/SettingsFileBesideExecutable.h"

#include "settings/OpenSettingsFile.h"
#include "settings/SettingsPath.h"

SettingsFileOpener SettingsFileBesideExecutable() {
  // The path is found again by each operation, which reports a failure to find it as any other;
  // the message then names the file alone.
  std::u16string shown(kSettingsFileName);
  try {
    shown = DisplayedPath(GetSettingsFilePath());
  } catch (const SettingsFileError&) {
  }
  return {std::move(shown), [] { return OpenSettingsFile(GetSettingsFilePath()); }};
}
