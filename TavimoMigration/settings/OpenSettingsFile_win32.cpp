#include <string>
#include <vector>

#include "WideText_win32.h"
#include "settings/OpenSettingsFile.h"
#include "settings/ProfileString_win32.h"

namespace {

// Writes are held until Save, so that an operation that cannot read a value writes nothing.
class ProfileSettingsFile final : public SettingsFile {
 public:
  explicit ProfileSettingsFile(std::wstring path) : path_(std::move(path)) {}

  // Answered from the file: the tool never reads a key that the same operation writes.
  // A value that may have been cut fails the operation before any of its writes is made.
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    const std::optional<std::wstring> value = ReadProfileString(
        GetPrivateProfileStringW, TerminatedWide(section), TerminatedWide(key), path_);
    if (!value) {
      throw SettingsFileError{{FailureKind::ValueTooLong, 0, ValueName(section, key)}};
    }
    return FromWide(*value);
  }

  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    writes_.push_back({TerminatedWide(section), TerminatedWide(key), TerminatedWide(value)});
  }

  // Each write goes to the file on its own: one that fails leaves those before it written. (The
  // cache flush that three null arguments ask for reports failure on some platforms even when
  // nothing is pending, so it is not relied on.)
  void Save() override {
    for (const PendingWrite& write : writes_) {
      if (!WritePrivateProfileStringW(write.section.c_str(), write.key.c_str(), write.value.c_str(),
                                      path_.c_str())) {
        ThrowSystemFailure(GetLastError());
      }
    }
    writes_.clear();
  }

 private:
  struct PendingWrite {
    std::wstring section;
    std::wstring key;
    std::wstring value;
  };

  std::wstring path_;
  std::vector<PendingWrite> writes_;
};

// The profile routines read a file they cannot open as empty, and the writes that follow would
// then replace the user's settings: a file that exists but cannot be read is left alone, and the
// system's reason is reported.
void RefuseFileThatCannotBeRead(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    throw SettingsFileError{{FailureKind::FileUnreadable, error}};
  }
}

}  // namespace

// The profile routines the utility itself uses. They cannot open a full path of MAX_PATH
// characters or more (reads then give the empty text and writes fail): such a path is refused
// before anything is read or written.
std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  if (path.size() >= MAX_PATH) {
    throw SettingsFileError{{FailureKind::PathTooLong}};
  }
  RefuseFileThatCannotBeRead(path);
  return std::make_unique<ProfileSettingsFile>(path);
}

std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(path);
}
