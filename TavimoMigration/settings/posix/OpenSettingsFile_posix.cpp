#include "settings/OpenSettingsFile.h"
#include "settings/posix/IniSettingsFile_posix.h"
#include "text/TextEncoding.h"

std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  return std::make_unique<IniSettingsFile>(OpenedFile::Open(path));
}

std::u16string DisplayedPath(const NativePath& path) {
  return FromUtf8(path);
}
