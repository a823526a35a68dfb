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
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    const std::optional<std::wstring> value = ReadProfileString(
        GetPrivateProfileStringW, TerminatedWide(section), TerminatedWide(key), path_);
    if (!value) {
      valueCut_ = true;
      return {};
    }
    return {value->begin(), value->end()};
  }

  bool Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    writes_.push_back({TerminatedWide(section), TerminatedWide(key), TerminatedWide(value)});
    return true;
  }

  // Each write goes to the file on its own: one that fails leaves those before it written. (The
  // cache flush that three null arguments ask for reports failure on some platforms even when
  // nothing is pending, so it is not relied on.)
  bool Save() override {
    if (valueCut_) {
      return false;
    }
    for (const PendingWrite& write : writes_) {
      if (!WritePrivateProfileStringW(write.section.c_str(), write.key.c_str(), write.value.c_str(),
                                      path_.c_str())) {
        return false;
      }
    }
    writes_.clear();
    return true;
  }

 private:
  struct PendingWrite {
    std::wstring section;
    std::wstring key;
    std::wstring value;
  };

  std::wstring path_;
  std::vector<PendingWrite> writes_;
  bool valueCut_ = false;
};

// The profile routines read a file they cannot open as empty, and the writes that follow would
// then replace the user's settings: a file that exists but cannot be read is left alone.
bool ExistsButCannotBeRead(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

// The profile routines the utility itself uses. They cannot open a full path of MAX_PATH
// characters or more (reads then give the empty text and writes fail): such a path is refused
// before anything is read or written.
OpenedSettingsFile OpenSettingsFile(const NativePath& path) {
  OpenedSettingsFile opened{std::u16string(path.begin(), path.end()), nullptr};
  if (path.size() < MAX_PATH && !ExistsButCannotBeRead(path)) {
    opened.file = std::make_unique<ProfileSettingsFile>(path);
  }
  return opened;
}
