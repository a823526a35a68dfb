#include <windows.h>

#include <string>

#include "WideText_win32.h"
#include "settings/OpenSettingsFile.h"

namespace {

class ProfileSettingsFile final : public SettingsFile {
 public:
  explicit ProfileSettingsFile(std::wstring path) : path_(std::move(path)) {}

  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    const std::wstring sectionName = TerminatedWide(section);
    const std::wstring keyName = TerminatedWide(key);
    // A value that fills the buffer may have been cut: read again with room to spare.
    std::wstring value(1024, L'\0');
    for (;;) {
      const DWORD length =
          GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), L"", value.data(),
                                   static_cast<DWORD>(value.size()), path_.c_str());
      if (length + 1 < value.size()) {
        return {value.begin(), value.begin() + length};
      }
      value.resize(value.size() * 2);
    }
  }

  bool Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    return WritePrivateProfileStringW(TerminatedWide(section).c_str(), TerminatedWide(key).c_str(),
                                      TerminatedWide(value).c_str(), path_.c_str()) != FALSE;
  }

  // Each write above already went to the file. (The cache flush that three null arguments ask
  // for reports failure on some platforms even when nothing is pending, so it is not relied on.)
  bool Save() override { return true; }

 private:
  std::wstring path_;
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

// The profile routines the utility itself uses.
OpenedSettingsFile OpenSettingsFile(const NativePath& path) {
  OpenedSettingsFile opened{std::u16string(path.begin(), path.end()), nullptr};
  if (!ExistsButCannotBeRead(path)) {
    opened.file = std::make_unique<ProfileSettingsFile>(path);
  }
  return opened;
}
