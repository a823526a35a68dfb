#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/engine/IniDocument.h"
#include "settings/posix/AtomicFile.h"
#include "settings/posix/OpenedFile.h"
#include "text/TextEncoding.h"

namespace {

// Our own engine on the opened file. Writes are held until Save, which makes them in the document
// in order and then replaces the file with it, all at once: reads answer from the file as it was
// opened, as the contract asks.
class IniSettingsFile final : public SettingsFile {
 public:
  explicit IniSettingsFile(OpenedFile opened)
      : opened_(std::move(opened)),
        document_(opened_.exists()
                      ? ByteSource::OfFile(opened_.descriptor(),
                                           static_cast<std::uint64_t>(opened_.status().st_size))
                      : ByteSource()) {}

  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return document_.Read(section, key);
  }
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    writes_.push_back({std::u16string(section), std::u16string(key), std::u16string(value)});
  }
  // A write the document refuses fails the save, naming its value, before the file is touched.
  void Save() override {
    for (const PendingWrite& write : writes_) {
      const WriteResult result = document_.Write(write.section, write.key, write.value);
      if (result != WriteResult::Written) {
        throw SettingsFileError{{result == WriteResult::AfterHalfUnit
                                     ? FailureKind::AfterHalfUnit
                                     : FailureKind::ValueNotStorable,
                                 0, ValueName(write.section, write.key)}};
      }
    }
    writes_.clear();
    ReplaceFileAtomically(opened_, document_.Pieces(), document_.source());
  }

 private:
  struct PendingWrite {
    std::u16string section;
    std::u16string key;
    std::u16string value;
  };

  OpenedFile opened_;  // holds the lock that keeps other copies of the tool out until done
  IniDocument document_;
  std::vector<PendingWrite> writes_;
};

}  // namespace

std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  return std::make_unique<IniSettingsFile>(OpenedFile::Open(path));
}

std::u16string DisplayedPath(const NativePath& path) {
  return FromUtf8(path);
}
