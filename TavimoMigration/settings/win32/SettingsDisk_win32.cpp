#include "settings/win32/SettingsDisk_win32.h"

#include <aclapi.h>

#include "settings/SettingsFailure.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLongestWait = 2000;  // milliseconds, over one operation
constexpr DWORD kWaitStep = 50;

[[noreturn]] void ThrowLastError() {
  ThrowSystemFailure(GetLastError());
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    if (!Calls().WriteFile(file, bytes.data(), chunk, &written)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Reads the rest of the file; a read that fails is thrown as unreadable.
std::string ReadRest(HANDLE file) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!Calls().ReadFile(file, buffer, sizeof buffer, &got)) {
      throw SettingsFileError{{FailureKind::FileUnreadable, GetLastError()}};
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, got);
  }
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

Handle::~Handle() {
  if (valid()) {
    CloseHandle(handle_);
  }
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  // A folder cannot be opened as a file at all (access denied): it is named as what it is.
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  const Handle file(Calls().CreateFileW(path.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL));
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
  return ReadRest(file.get());
}

std::string ReadThrough(HANDLE file) {
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return ReadRest(file);
}

void MakeFolders(const std::wstring& path) {
  // From the drive's first folder on ("C:\" is never made).
  for (std::size_t end = path.find(L'\\', 3); end != std::wstring::npos;
       end = path.find(L'\\', end + 1)) {
    const std::wstring folder = path.substr(0, end);
    if (!Calls().CreateDirectoryW(folder.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowLastError();
    }
  }
}

DWORD MakeNewFile(const std::wstring& path, std::string_view bytes, bool encrypted) {
  Handle file(Calls().CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, CREATE_NEW,
                                  encrypted ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL));
  if (!file.valid()) {
    return GetLastError();
  }
  // A file system without encryption makes the file all the same, unencrypted: the settings
  // file's content would lie there readable by anyone who may read the folder.
  DWORD error = ERROR_SUCCESS;
  bool unencrypted = false;
  if (encrypted) {
    FILE_BASIC_INFO info = {};
    if (Calls().GetFileBasicInfo(file.get(), &info)) {
      unencrypted = !(info.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED);
    } else {
      error = GetLastError();
    }
  }
  if (error == ERROR_SUCCESS && !unencrypted && !WriteAll(file.get(), bytes)) {
    error = GetLastError();
  }
  if (unencrypted || error != ERROR_SUCCESS) {
    file = Handle();
    Calls().DeleteFileW(path.c_str());  // made here, holding nothing whole: nothing to keep
  }
  if (unencrypted) {
    throw SettingsFileError{{FailureKind::EncryptionNotKept, 0, FromWide(path)}};
  }
  return error;
}

Handle HoldFile(const std::wstring& path) {
  return Handle(Calls().CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
      FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
}

std::optional<std::wstring> FinalPathOf(const std::wstring& path) {
  const Handle file(Calls().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!file.valid()) {
    return std::nullopt;
  }
  const std::wstring final = GrownToFit([&](wchar_t* buffer, DWORD size) {
    return Calls().GetFinalPathNameByHandleW(file.get(), buffer, size);
  });
  if (final.empty()) {
    return std::nullopt;  // some volumes (RAM disks, some network file systems) do not say
  }
  return LongForm(final, [](const std::wstring&) { return std::wstring(); });
}

FileKind KindOf(const std::wstring& path) {
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};  // missing, or not a file: reading it says so
  }
  const Handle file(Calls().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    // The name is there (the link's own attributes), what it leads to is not.
    return {std::nullopt, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                              (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)};
  }
  // The file is where its folder leads (a junction, a mapped or subst drive resolve alike for
  // both) unless the name itself is a link. Paths that cannot be found out leave it as given.
  const std::optional<std::wstring> final = FinalPathOf(path);
  std::optional<std::wstring> folder = FinalPathOf(FolderOf(path));
  if (!final || !folder) {
    return {};
  }
  if (folder->back() != L'\\') {
    *folder += L'\\';
  }
  if (SameName(FolderOf(*final), *folder) && SameName(NameOf(*final), NameOf(path))) {
    return {};
  }
  return {final, false};
}

void CarryMetadata(const std::wstring& from, HANDLE to) {
  // The attributes a file may be given by handle; a read-only file is never replaced.
  constexpr DWORD kCarried =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const Handle old(Calls().CreateFileW(from.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  FILE_BASIC_INFO oldInfo = {};
  if (!old.valid() || !Calls().GetFileBasicInfo(old.get(), &oldInfo)) {
    ThrowLastError();
  }

  // Access rules set on the file itself; those it inherits, the new file inherits from the same
  // folder.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!Calls().GetSecurityInfo(old.get(), &dacl, &descriptor)) {
    ThrowLastError();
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
  const BOOL carried = !explicitRules || Calls().SetSecurityInfo(to, dacl, isProtected);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  if (!carried) {
    ThrowSystemFailure(error);
  }

  // The archive attribute is set: the content changed, and backups must take the file again.
  FILE_BASIC_INFO newInfo = {};
  newInfo.CreationTime = oldInfo.CreationTime;
  newInfo.FileAttributes = (oldInfo.FileAttributes & kCarried) | FILE_ATTRIBUTE_ARCHIVE;
  if (!Calls().SetFileBasicInfo(to, &newInfo)) {
    ThrowLastError();
  }
}

DWORD WriteOver(const std::wstring& path, std::string_view bytes, bool existed, bool& started) {
  // Written before it is cut: a stop midway leaves the old file's end, never an empty file.
  const Handle file(Calls().CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        existed ? OPEN_EXISTING : CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL));
  if (!file.valid()) {
    return GetLastError();
  }
  started = true;
  if (!WriteAll(file.get(), bytes) || !Calls().SetEndOfFile(file.get()) ||
      !Calls().FlushFileBuffers(file.get())) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

bool IsBriefRefusal(DWORD error, const std::wstring& path) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
      error == ERROR_DELETE_PENDING) {
    return true;
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

void RefusalWaits::Wait(DWORD error) {
  if (waited_ >= kLongestWait) {
    throw SettingsFileError{{FailureKind::HeldByAnotherProgram, error}};
  }
  Sleep(kWaitStep);
  waited_ += kWaitStep;
}

void RemoveLeftover(const std::wstring& path, RefusalWaits& waits) {
  DWORD error = ERROR_SUCCESS;
  try {
    error = waits.Retry(
        path, [&] { return Calls().DeleteFileW(path.c_str()) ? ERROR_SUCCESS : GetLastError(); });
  } catch (const SettingsFileError& held) {
    error = held.failure.code;  // another program keeps it: named all the same
  }
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return;
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    throw SettingsFileError{{FailureKind::ReadOnlyFile, 0, FromWide(path)}};
  }
  throw SettingsFileError{{FailureKind::LeftoverNotRemovable, error, FromWide(path)}};
}
