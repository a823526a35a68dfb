#pragma once

#include <filesystem>

#include "settings/SettingsFile.h"

// Loads the settings file at path with our own engine; every save replaces it atomically.
OpenedSettingsFile OpenIniSettingsFile(const std::filesystem::path& path);
