#include "settings/win32/SettingsDisk_win32.h"

#include <aclapi.h>

#include "settings/SettingsFailure.h"
#include "settings/win32/SavePlan_win32.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLongestWait = 2000;  // milliseconds, over one operation
constexpr DWORD kWaitStep = 50;

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  // A folder cannot be opened as a file at all (access denied): it is named as what it is.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::nullopt;
    }
    throw SettingsFileError{{FailureKind::FileUnreadable, error}};
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      throw SettingsFileError{{FailureKind::FileUnreadable, GetLastError()}};
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, got);
  }
}

void MakeFolders(const std::wstring& path) {
  // From the drive's first folder on ("C:\" is never made).
  for (std::size_t end = path.find(L'\\', 3); end != std::wstring::npos;
       end = path.find(L'\\', end + 1)) {
    const std::wstring folder = path.substr(0, end);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowSystemFailure(GetLastError());
    }
  }
}

void MakeNewFile(const std::wstring& path, std::string_view bytes) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || !WriteAll(file.get(), bytes)) {
    ThrowSystemFailure(GetLastError());
  }
}

std::wstring FinalPathOf(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    ThrowSystemFailure(GetLastError());
  }
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        file.get(), final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    if (length == 0) {
      ThrowSystemFailure(GetLastError());
    }
    if (length < final.size()) {
      final.resize(length);
      return LongForm(final, [](const std::wstring&) { return std::wstring(); });
    }
    final.resize(length);
  }
}

DWORD FlushFile(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() && FlushFileBuffers(file.get()) ? ERROR_SUCCESS : GetLastError();
}

void CarryMetadata(const std::wstring& from, const std::wstring& to) {
  // The attributes a file may be given by name; a read-only file is never replaced.
  constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    ThrowSystemFailure(GetLastError());
  }
  if (!SetFileAttributesW(
          to.c_str(), (attributes & kCarried) ? attributes & kCarried : FILE_ATTRIBUTE_NORMAL)) {
    ThrowSystemFailure(GetLastError());
  }

  // Access rules set on the file itself; those it inherits, the new file inherits from the same
  // folder.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const bool isProtected = control & SE_DACL_PROTECTED;
  bool explicitRules = isProtected;
  for (DWORD i = 0; dacl && i < dacl->AceCount && !explicitRules; ++i) {
    ACE_HEADER* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE)) {
      explicitRules = true;
    }
  }
  if (explicitRules) {
    error = SetNamedSecurityInfoW(
        const_cast<wchar_t*>(to.c_str()), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, dacl, nullptr);
  }
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }

  FILETIME created;
  const Handle old(CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!old.valid() || !GetFileTime(old.get(), &created, nullptr, nullptr)) {
    ThrowSystemFailure(GetLastError());
  }
  const Handle made(CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!made.valid() || !SetFileTime(made.get(), &created, nullptr, nullptr)) {
    ThrowSystemFailure(GetLastError());
  }
}

DWORD RenameFile(const std::wstring& from, const std::wstring& to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return MoveFileExW(from.c_str(), to.c_str(), flags) ? ERROR_SUCCESS : GetLastError();
}

DWORD WriteOver(const std::wstring& path, std::string_view bytes, bool existed) {
  // Written before it is cut: a stop midway leaves the old file's end, never an empty file.
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file.valid() || !WriteAll(file.get(), bytes) || !SetEndOfFile(file.get()) ||
      !FlushFileBuffers(file.get())) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

bool IsBriefRefusal(DWORD error, const std::wstring& path) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return true;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

bool RefusalWaits::WaitOut(DWORD error, const std::wstring& path) {
  if (waited_ >= kLongestWait || !IsBriefRefusal(error, path)) {
    return false;
  }
  Sleep(kWaitStep);
  waited_ += kWaitStep;
  return true;
}
