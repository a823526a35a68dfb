#pragma once

#include <filesystem>

#include "settings/SettingsFile.h"

// A path as the platform spells it: wide characters on Windows, bytes elsewhere. The Windows
// edge keeps to the string alone, so that no path parsing (and its locale machinery) is linked.
using NativePath = std::filesystem::path::string_type;

// Provided by each platform edge:
// "Tavimo.ini" in the folder of the running executable. Throws SettingsFileError when that folder
// cannot be found.
NativePath GetSettingsFilePath();
