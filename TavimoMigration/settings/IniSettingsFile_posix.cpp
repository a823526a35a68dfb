/*
 * Opens a settings file for our own engine: the path is resolved, the target is read whole, and
 * its bytes become an IniDocument that takes every read and write. A save hands the document's
 * pieces to an atomic replace and writes nothing when the bytes proved damaged.
 */
#include "settings/AtomicFile.h"
#include "settings/IniDocument.h"
#include "settings/SettingsPath.h"
#include "settings/TextEncoding.h"

namespace {

class IniSettingsFile final : public SettingsFile {
 public:
  IniSettingsFile(std::filesystem::path path, FileBytes bytes)
      : path_(std::move(path)), document_(std::move(bytes)) {}

  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return document_.Read(section, key);
  }
  bool Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    return document_.Write(section, key, value);
  }
  bool Save() override {
    const std::vector<std::string_view> pieces = document_.Pieces();
    // The source bytes go along with the pieces that view them, so that untouched ranges can be
    // copied from file to file.
    return !document_.damaged() && ReplaceFileAtomically(path_, pieces, document_.bytes());
  }

 private:
  std::filesystem::path path_;
  IniDocument document_;
};

}  // namespace

// Our own engine: the file is loaded once, and every save replaces it atomically.
OpenedSettingsFile OpenSettingsFile(const NativePath& path) {
  OpenedSettingsFile opened{FromUtf8(path), nullptr};
  const std::filesystem::path target = ResolveSymbolicLinks(path);
  FileContents contents = ReadWholeFile(target);
  // Only an unreadable file leaves file null; the path is given back either way.
  if (contents.status != FileContents::Status::Unreadable) {
    opened.file = std::make_unique<IniSettingsFile>(target, std::move(contents.bytes));
  }
  return opened;
}
