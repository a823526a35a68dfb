#include <exception>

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
  bool Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    return document_.Write(section, key, value);
  }
  bool Save() override {
    ReplaceFileAtomically(loaded_, document_.Pieces(), document_.source());
    return true;
  }

 private:
  LoadedFile loaded_;  // holds the lock that keeps other copies of the tool out until done
  IniDocument document_;
};

}  // namespace

OpenedSettingsFile OpenSettingsFile(const NativePath& path) {
  OpenedSettingsFile opened{FromUtf8(path), nullptr};
  try {
    opened.file = std::make_unique<IniSettingsFile>(LoadedFile::Open(path));
  } catch (const std::exception&) {
    // The file cannot be used (unreadable, too many links, no memory): it stays as it is.
  }
  return opened;
}
