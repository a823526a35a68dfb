#pragma once

#include "messages/SystemErrorText.h"
#include "prompt/UserPrompt.h"
#include "settings/SettingsFile.h"

// Asks whether to migrate the old channel list and whether to write the BS presets, runs what was
// answered Yes, and returns the exit code: 0, or 1 when a chosen operation failed. A failure is
// shown with its cause and what to do, the platform's codes put in words by describe.
int ConfirmAndRun(UserPrompt& prompt, const SettingsFileOpener& settings,
                  SystemErrorDescriber describe);
