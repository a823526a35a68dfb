#include "settings/OpenSettingsFile.h"

OpenedSettingsFile OpenSettingsFileBesideExecutable() {
  const std::optional<NativePath> path = GetSettingsFilePath();
  if (!path) {
    return {std::u16string(kSettingsFileName), nullptr};
  }
  return OpenSettingsFile(*path);
}
