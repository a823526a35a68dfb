#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

namespace {

// The executable's full path, whatever its length; empty when the kernel cannot name it.
std::optional<std::string> ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

NativePath GetSettingsFilePath() {
  std::optional<std::string> executable = ExecutablePath();
  const int readlinkError = errno;
  if (!executable) {
    // A path longer than the kernel names (a folder nested beyond PATH_MAX) can still be reached
    // the way the program was started: by the name given to exec, relative to this working
    // folder, which the tool never changes.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started == nullptr) {
      throw SettingsFileError{{FailureKind::System, static_cast<std::uint32_t>(readlinkError)}};
    }
    executable = started;
  }
  const std::filesystem::path folder = std::filesystem::path(*executable).parent_path();
  return ((folder.empty() ? std::filesystem::path(".") : folder) /
          std::filesystem::path(kSettingsFileName))
      .native();
}
