#pragma once

#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

// The settings file at path, opened for one operation by the platform's own means: the profile
// routines on Windows (OpenSettingsFile_win32.cpp), our own engine elsewhere
// (OpenSettingsFile_posix.cpp).
OpenedSettingsFile OpenSettingsFile(const NativePath& path);
