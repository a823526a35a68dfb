#pragma once

#include "settings/SettingsFile.h"

// "Tavimo.ini" beside the running executable (GetSettingsFilePath), opened by the platform's own
// means (OpenSettingsFile) for each operation: what ConfirmAndRun is given to open the settings
// file with.
SettingsFileOpener SettingsFileBesideExecutable();
