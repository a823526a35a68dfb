#include <cstdio>

#include "ConfirmAndRun.h"
#include "TerminalPrompt.h"
#include "settings/IniSettingsFile.h"
#include "settings/SettingsPath.h"

namespace {

OpenedSettingsFile OpenSettingsFileBesideExecutable() {
  const std::optional<std::filesystem::path> path = GetSettingsFilePath();
  if (!path) {
    return {std::u16string(kSettingsFileName), nullptr};
  }
  return OpenIniSettingsFile(*path);
}

}  // namespace

// Command-line arguments are not read: the tool has nothing to be told.
int main() {
  TerminalPrompt prompt(stdin, stdout, stderr);
  return ConfirmAndRun(prompt, OpenSettingsFileBesideExecutable);
}
