#pragma once

#include "settings/SettingsFile.h"

// Converts "Entry00" to "Entry19" of "Channel" into the same keys of "Channel_A" and saves.
// Throws as SettingsFile does; the settings file is then as it was.
void MigrateChannelList(SettingsFile& settings);
// Writes the BS presets (BsChannelPresets.h) to their keys of "Channel_B" and saves.
void WriteBsChannelPresets(SettingsFile& settings);
