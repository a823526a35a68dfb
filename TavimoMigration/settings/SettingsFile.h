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

// The settings file as one operation sees it, the same on every build (and in the core's fake):
// writes are held until Save; a Read answers from the file as it was opened, never from this
// operation's writes. An operation reads, writes and saves last. Each of these throws
// SettingsFileError when it fails (std::bad_alloc when memory runs out), or SettingsFileChanged;
// the file is then left as it was.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // The key's value in the file as it was opened, or the empty text when the section or the key
  // is missing there.
  virtual std::u16string Read(std::u16string_view section, std::u16string_view key) = 0;
  // Held until Save, where a value that cannot be stored fails, naming its "[section] key".
  virtual void Write(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) = 0;
  // Makes every write, in order, and makes them durable.
  virtual void Save() = 0;
};

// The settings file of the run: its path, shown in messages, and how to open it for one
// operation (throws SettingsFileError when it cannot be used).
struct SettingsFileOpener {
  std::u16string path;
  std::function<std::unique_ptr<SettingsFile>()> open;
};
