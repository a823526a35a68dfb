#include "settings/posix/IniSettingsFile_posix.h"

#include "settings/posix/ReplaceFile_posix.h"

IniSettingsFile::IniSettingsFile(OpenedFile opened) : opened_(std::move(opened)), read_(Source()) {}

ByteSource IniSettingsFile::Source() const {
  return opened_.exists() ? ByteSource::OfFile(opened_.descriptor(),
                                               static_cast<std::uint64_t>(opened_.status().st_size),
                                               opened_.disk())
                          : ByteSource();
}

std::u16string IniSettingsFile::Read(std::u16string_view section, std::u16string_view key) {
  return read_.Read(section, key);
}

void IniSettingsFile::Write(std::u16string_view section, std::u16string_view key,
                            std::u16string_view value) {
  writes_.push_back({std::u16string(section), std::u16string(key), std::u16string(value)});
}

void IniSettingsFile::Save() {
  IniDocument written(Source());
  for (const PendingWrite& write : writes_) {
    const WriteResult result = written.Write(write.section, write.key, write.value);
    if (result != WriteResult::Written) {
      throw SettingsFileError{{result == WriteResult::AfterHalfUnit ? FailureKind::AfterHalfUnit
                                                                    : FailureKind::ValueNotStorable,
                               0, ValueName(write.section, write.key)}};
    }
  }
  ReplaceFileAtomically(opened_, written.Pieces(), written.source());
  writes_.clear();
}
