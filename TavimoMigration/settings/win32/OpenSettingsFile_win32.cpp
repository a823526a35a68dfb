#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/win32/ProfileString_win32.h"
#include "settings/win32/VirtualStore_win32.h"
#include "text/DecimalText.h"
#include "text/WideText_win32.h"

namespace {

// Writes are held until Save, so that an operation that cannot read a value writes nothing.
class ProfileSettingsFile final : public SettingsFile {
 public:
  explicit ProfileSettingsFile(std::wstring path) : path_(std::move(path)) {}

  // Answered from the file as it was opened, since the writes wait for Save. A value that may
  // have been cut, or a read that could not read the file, fails the operation before any of its
  // writes is made.
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return FromWide(ReadProfileString(GetPrivateProfileStringW, TerminatedWide(section),
                                      TerminatedWide(key), path_));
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
// system's reason is reported. Tells whether the file is UTF-16 LE with its byte-order mark, which
// the routines read and write without the system's code page.
bool IsUtf16LeWithMark(const std::wstring& path) {
  // A folder cannot be opened as a file at all (access denied): it is named as what it is.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      throw SettingsFileError{{FailureKind::FileUnreadable, error}};
    }
    return false;  // the first write creates it, in the system's code page
  }
  unsigned char mark[2] = {};
  DWORD got = 0;
  const bool isDisk = GetFileType(file) == FILE_TYPE_DISK;
  const BOOL read = isDisk && ReadFile(file, mark, sizeof mark, &got, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!isDisk) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  if (!read) {
    throw SettingsFileError{{FailureKind::FileUnreadable, error}};
  }
  return got == sizeof mark && mark[0] == 0xFF && mark[1] == 0xFE;
}

// The profile routines read and write any other file through the system's ANSI code page, and
// the file's Japanese text is in code page 932: under another one, every kana and kanji would be
// read and written as "?" without an error.
constexpr UINT kJapaneseCodePage = 932;

}  // namespace

// The profile routines the utility itself uses. They cannot open a full path of MAX_PATH
// characters or more (reads then give the empty text and writes fail): such a path is refused
// before anything is read or written, as is a file they would convert with the wrong code page.
std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  if (path.size() >= MAX_PATH) {
    throw SettingsFileError{{FailureKind::PathTooLong}};
  }
  const UINT codePage = GetACP();
  if (!IsUtf16LeWithMark(path) && codePage != kJapaneseCodePage) {
    throw SettingsFileError{{FailureKind::CodePageNotJapanese, codePage, DecimalText(codePage)}};
  }
  return std::make_unique<ProfileSettingsFile>(path);
}

// Under virtualization, the copy Windows reads and writes in its place: the one to back up.
std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(FileWindowsUses(path));
}
