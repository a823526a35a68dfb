#include "settings/SettingsPath.h"

#include <optional>

#include "settings/OpenSettingsFile.h"

SettingsFileOpener SettingsFileBesideExecutable() {
  NativePath path;
  std::optional<SettingsFailure> failure;  // reported by each operation, as for any file
  try {
    path = GetSettingsFilePath();
  } catch (const SettingsFileError& error) {
    failure = error.failure;
  }
  std::u16string shown = failure ? std::u16string(kSettingsFileName) : DisplayedPath(path);
  return {std::move(shown), [path = std::move(path), failure] {
            if (failure) {
              throw SettingsFileError{*failure};
            }
            return OpenSettingsFile(path);
          }};
}
