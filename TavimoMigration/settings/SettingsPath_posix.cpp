#include <unistd.h>

#include <string>

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

std::optional<std::filesystem::path> GetSettingsFilePath() {
  // The link names the executable whatever its length: grow the buffer until it fits.
  std::string executable(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
    if (length < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) < executable.size()) {
      executable.resize(static_cast<std::size_t>(length));
      break;
    }
    executable.resize(executable.size() * 2);
  }
  return std::filesystem::path(executable).parent_path() / std::filesystem::path(kSettingsFileName);
}
