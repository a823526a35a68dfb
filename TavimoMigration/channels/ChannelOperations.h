#pragma once

#include "settings/SettingsFile.h"

// Converts "Entry00" to "Entry19" of "Channel" into the same keys of "Channel_A" and saves.
// False when the settings file was not changed.
bool MigrateChannelList(SettingsFile& settings);
// Writes the twelve BS presets to "Entry00" to "Entry11" of "Channel_B" and saves.
bool WriteBsChannelPresets(SettingsFile& settings);
