#pragma once

#include <memory>

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

// The settings file at path, opened for one operation by the platform's own means: the profile
// routines on Windows (OpenSettingsFile_win32.cpp), our own engine elsewhere
// (OpenSettingsFile_posix.cpp). Throws SettingsFileError when the file cannot be used.
std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path);

// The path as messages show it.
std::u16string DisplayedPath(const NativePath& path);
