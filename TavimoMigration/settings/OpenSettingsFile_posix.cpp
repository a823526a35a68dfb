#include "settings/AtomicFile.h"
#include "settings/IniDocument.h"
#include "settings/LoadedFile.h"
#include "settings/OpenSettingsFile.h"
#include "settings/TextEncoding.h"

namespace {

// Our own engine on the loaded file. Writes stay in the document until Save replaces the file
// with it, all at once.
class IniSettingsFile final : public SettingsFile {
 public:
  explicit IniSettingsFile(LoadedFile loaded)
      : loaded_(std::move(loaded)),
        document_(loaded_.exists()
                      ? ByteSource::OfFile(loaded_.descriptor(),
                                           static_cast<std::uint64_t>(loaded_.status().st_size))
                      : ByteSource()) {}

  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return document_.Read(section, key);
  }
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    const WriteResult result = document_.Write(section, key, value);
    if (result != WriteResult::Written) {
      throw SettingsFileError{{result == WriteResult::AfterHalfUnit ? FailureKind::AfterHalfUnit
                                                                    : FailureKind::ValueNotStorable,
                               0, ValueName(section, key)}};
    }
  }
  void Save() override { ReplaceFileAtomically(loaded_, document_.Pieces(), document_.source()); }

 private:
  LoadedFile loaded_;  // holds the lock that keeps other copies of the tool out until done
  IniDocument document_;
};

}  // namespace

std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  return std::make_unique<IniSettingsFile>(LoadedFile::Open(path));
}

std::u16string DisplayedPath(const NativePath& path) {
  return FromUtf8(path);
}
