#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::u16string_view kSettingsFileName = u"Tavimo.ini";

// Thrown by Read, Write or Save when the file is no longer the one that was opened (another
// program rewrote, cut or replaced it): nothing was saved, and the operation may start over on
// the file as it is now.
struct SettingsFileChanged {};

// The settings file as one operation sees it. Writes may be held back until Save. Any of these
// may also throw (SettingsFileChanged, or a failure such as std::bad_alloc); the file is then left
// as it was.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // The key's value, or the empty text when the section or the key is missing.
  virtual std::u16string Read(std::u16string_view section, std::u16string_view key) = 0;
  // False when the value cannot be stored.
  virtual bool Write(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) = 0;
  // Makes every write durable; false when the file was left as it was before.
  virtual bool Save() = 0;
};

struct OpenedSettingsFile {
  std::u16string path;                 // shown in messages
  std::unique_ptr<SettingsFile> file;  // empty when the file cannot be used
};

// Opens the settings file beside the executable, once for each operation.
using SettingsFileOpener = std::function<OpenedSettingsFile()>;
