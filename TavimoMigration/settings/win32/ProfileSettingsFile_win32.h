#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"
#include "settings/win32/FileMetadata_win32.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/RefusalWaits_win32.h"
#include "settings/win32/SavePlan_win32.h"

// One operation on the settings file, once its copy is made (OpenSettingsFile_win32.cpp). Its bytes
// were read once and written to the operation's copy, which the profile routines read. Save makes
// the writes on that copy and, from the same bytes, on a second one; the second is held so that no
// other program may change, remove or rename it, and is put in the settings file's place (or,
// where no new file can be made beside it, its bytes are written over the file, the second kept
// meanwhile) only if its bytes are the first's. Until then the settings file is untouched, and a
// failure or a stop leaves it as it was.
class ProfileSettingsFile final : public SettingsFile {
 public:
  // turns: the locks of the operation's turn (ToolTurn_win32.h), held until it ends; bytes: the
  // file as it was opened, nothing when it did not exist; encrypted: so are its copies.
  ProfileSettingsFile(std::vector<Handle> turns, SavePlan plan, std::optional<std::string> bytes,
                      bool encrypted, RefusalWaits waits);
  ProfileSettingsFile(const ProfileSettingsFile&) = delete;
  ProfileSettingsFile& operator=(const ProfileSettingsFile&) = delete;
  // Removes the copies (the second, unless it was renamed): the settings file stays as it was.
  ~ProfileSettingsFile() override;

  std::u16string Read(std::u16string_view section, std::u16string_view key) override;
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override;
  void Save() override;

 private:
  struct PendingWrite {
    std::wstring section;
    std::wstring key;
    std::wstring value;
  };

  void Discard(const std::wstring& made);
  void MakeWrites(const std::wstring& path);
  bool Replacing() const;
  bool Unchanged();
  bool StillAsChecked(const std::optional<FileStamp>& stamp);
  void Replace(HANDLE held, const std::optional<AccessRules>& rules);
  void WriteInPlace(Handle& held, const std::string& made);

  std::vector<Handle> turns_;  // first, so that it is let go of last
  SavePlan plan_;
  std::optional<std::string> bytes_;
  bool encrypted_;
  std::vector<PendingWrite> writes_;
  RefusalWaits waits_;
};
