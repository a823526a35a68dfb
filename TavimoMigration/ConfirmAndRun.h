#pragma once

#include "UserPrompt.h"
#include "settings/SettingsFile.h"

// Asks whether to migrate the old channel list and whether to write the BS presets, runs what was
// answered Yes, and returns the exit code: 0, or 1 when a chosen operation failed.
int ConfirmAndRun(UserPrompt& prompt, const SettingsFileOpener& openSettingsFile);
