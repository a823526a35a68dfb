#include "settings/win32/FileOperations_win32.h"

#include "settings/SettingsFailure.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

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
    Calls().CloseHandle(handle_);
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
    if (IsMissingCode(error)) {
      return std::nullopt;
    }
    throw SettingsFileError{{FailureKind::FileUnreadable, error}};
  }
  if (Calls().GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw SettingsFileError{{FailureKind::NotRegularFile}};
  }
  return ReadRest(file.get());
}

std::string ReadThrough(HANDLE file) {
  Calls().SetFilePointer(file, 0);
  return ReadRest(file);
}

std::optional<FileStamp> StampOf(const std::wstring& path) {
  const Handle file(Calls().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!file.valid() && IsMissingCode(GetLastError())) {
    return std::nullopt;
  }
  if (!file.valid() || !Calls().GetFileInformationByHandle(file.get(), &info)) {
    ThrowSystemFailure(GetLastError());
  }
  const auto wide = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
  return FileStamp{wide(info.nFileSizeHigh, info.nFileSizeLow),
                   wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                   info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow)};
}

void MakeFolders(const std::wstring& path) {
  // From the drive's first folder on ("C:\" is never made).
  for (std::size_t end = path.find(L'\\', 3); end != std::wstring::npos;
       end = path.find(L'\\', end + 1)) {
    const std::wstring folder = path.substr(0, end);
    if (!Calls().CreateDirectoryW(folder.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowSystemFailure(GetLastError());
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

void MakeNewFileWaiting(const std::wstring& path, std::string_view bytes, bool encrypted,
                        RefusalWaits& waits) {
  const DWORD error = waits.Retry(path, [&] { return MakeNewFile(path, bytes, encrypted); });
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
}

Handle HoldFile(const std::wstring& path, bool givenRules) {
  const DWORD rules = givenRules ? READ_CONTROL | WRITE_DAC : 0;
  return Handle(Calls().CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | rules,
                                    FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
}

DWORD RenameOver(HANDLE held, const std::wstring& path, bool replace) {
  if (Calls().RenameByHandle(held, path.c_str(), replace, TRUE)) {
    return ERROR_SUCCESS;
  }
  // Windows before 10's version 1607, some file systems and shares, and Wine know no POSIX
  // semantics and answer so.
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED) {
    return error;
  }
  return Calls().RenameByHandle(held, path.c_str(), replace, FALSE) ? ERROR_SUCCESS
                                                                    : GetLastError();
}

void ThrowWriteRefused(const std::wstring& path, DWORD error) {
  if (!IsAccessDeniedCode(error)) {
    ThrowSystemFailure(error);
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    throw SettingsFileError{{FailureKind::ReadOnlyFile}};
  }
  throw SettingsFileError{{FailureKind::WriteForbidden, error}};
}

Handle OpenToWriteOver(const std::wstring& path, bool existed) {
  return Handle(Calls().CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
}

DWORD WriteOver(HANDLE file, std::string_view bytes) {
  // Written before it is cut: a stop midway leaves the old file's end, never an empty file.
  if (Calls().SetFilePointer(file, 0) == INVALID_SET_FILE_POINTER || !WriteAll(file, bytes) ||
      !Calls().SetEndOfFile(file) || !Calls().FlushFileBuffers(file)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

void RemoveLeftover(const std::wstring& path, RefusalWaits& waits) {
  DWORD error = ERROR_SUCCESS;
  try {
    error = waits.Retry(
        path, [&] { return Calls().DeleteFileW(path.c_str()) ? ERROR_SUCCESS : GetLastError(); });
  } catch (const SettingsFileError& held) {
    error = held.failure.code;  // another program keeps it: named all the same
  }
  if (error == ERROR_SUCCESS || IsMissingCode(error)) {
    return;
  }
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    throw SettingsFileError{{FailureKind::ReadOnlyFile, 0, FromWide(path)}};
  }
  throw SettingsFileError{{FailureKind::LeftoverNotRemovable, error, FromWide(path)}};
}
