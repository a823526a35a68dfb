#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "settings/SettingsFailure.h"

inline constexpr std::u16string_view kSettingsFileName = u"Tavimo.ini";

// Thrown by Read, Write or Save when the file is no longer the one that was opened (another
// program rewrote, cut or replaced it): nothing was saved, and the operation may start over on
// the file as it is now.
struct SettingsFileChanged {};

// The settings file as one operation sees it. Writes may be held back until Save. Each of these
// throws SettingsFileError when it fails (std::bad_alloc when memory runs out), or
// SettingsFileChanged; the file is then left as it was.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // The key's value, or the empty text when the section or the key is missing.
  virtual std::u16string Read(std::u16string_view section, std::u16string_view key) = 0;
  virtual void Write(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) = 0;
  // Makes every write durable.
  virtual void Save() = 0;
};

// The settings file of the run: its path, shown in messages, and how to open it for one
// operation (throws SettingsFileError when it cannot be used).
struct SettingsFileOpener {
  std::u16string path;
  std::function<std::unique_ptr<SettingsFile>()> open;
};
