#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"
#include "settings/engine/IniDocument.h"
#include "settings/posix/OpenedFile_posix.h"

// Our own engine on the opened file. Writes are held until Save, which makes them in a document
// of its own, loaded afresh from the same file, and then replaces the file with it, all at once.
// Reads answer from a document that no write ever reaches, so they answer from the file as it was
// opened whatever a save did, refused or failed, as the contract asks.
class IniSettingsFile final : public SettingsFile {
 public:
  explicit IniSettingsFile(OpenedFile opened);

  std::u16string Read(std::u16string_view section, std::u16string_view key) override;
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override;
  // A write the document refuses fails the save, naming its value, before the file is touched.
  void Save() override;

 private:
  struct PendingWrite {
    std::u16string section;
    std::u16string key;
    std::u16string value;
  };

  ByteSource Source() const;  // the opened file's bytes, through its disk calls

  OpenedFile opened_;  // holds the lock that keeps other copies of the tool out until done
  IniDocument read_;
  std::vector<PendingWrite> writes_;
};
