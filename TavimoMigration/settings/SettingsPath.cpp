#include "settings/SettingsPath.h"

#include "settings/OpenSettingsFile.h"

SettingsFileOpener SettingsFileBesideExecutable() {
  try {
    NativePath path = GetSettingsFilePath();
    std::u16string shown = DisplayedPath(path);
    return {std::move(shown), [path = std::move(path)] { return OpenSettingsFile(path); }};
  } catch (const SettingsFileError& error) {
    // Reported by each operation, as any file that cannot be opened.
    return {std::u16string(kSettingsFileName),
            [failure = error.failure]() -> std::unique_ptr<SettingsFile> {
              throw SettingsFileError{failure};
            }};
  }
}
