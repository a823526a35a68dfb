#include "settings/win32/WinCalls_win32.h"

#include <aclapi.h>

#include <cwchar>

// ntdll's, a KnownDLL that every process has loaded; no header of the toolchain declares it.
extern "C" LONG NTAPI RtlGetLastNtStatus();

namespace {

// FileRenameInfoEx, 22 in FILE_INFO_BY_HANDLE_CLASS (Windows 10 version 1607 on): the toolchain's
// minwinbase.h declares it only for a _WIN32_WINNT of that version, above this build's.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The narrow wrappers of the list.

BOOL RenameTo(HANDLE file, const wchar_t* to, BOOL replace, BOOL posix) {
  // The system's own form of the path (\??\C:\... or \??\UNC\server\...): a Win32 path is not
  // what the call takes, and a bare name Wine takes from the current folder. The paths the save
  // renames to are at most MAX_PATH characters long.
  struct {
    FILE_RENAME_INFO info;
    wchar_t rest[MAX_PATH + 8];
  } rename = {};
  const bool unc = to[0] == L'\\' && to[1] == L'\\';
  const wchar_t* prefix = unc ? L"\\??\\UNC" : L"\\??\\";
  const std::size_t prefixLength = wcslen(prefix);
  const std::size_t length = wcslen(to + unc);
  if (prefixLength + length > MAX_PATH + 8) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  wmemcpy(rename.info.FileName, prefix, prefixLength);
  wmemcpy(rename.info.FileName + prefixLength, to + unc, length);
  // FileRenameInfoEx takes flags where FileRenameInfo takes ReplaceIfExists, in the same place.
  if (posix) {
    rename.info.Flags =
        replace ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS : 0;
  } else {
    rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
  }
  rename.info.FileNameLength = static_cast<DWORD>((prefixLength + length) * sizeof(wchar_t));
  return SetFileInformationByHandle(file, posix ? kFileRenameInfoEx : FileRenameInfo, &rename,
                                    sizeof rename);
}

// The security calls return their code: it is left for GetLastError() as the other calls leave it.
BOOL Succeeded(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL AccessRulesOf(HANDLE file, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
  return Succeeded(GetSecurityInfo(file, SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, dacl, nullptr, descriptor));
}

BOOL GiveAccessRules(HANDLE file, PACL dacl, bool isProtected) {
  return Succeeded(SetSecurityInfo(
      file, SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                               : UNPROTECTED_DACL_SECURITY_INFORMATION),
      nullptr, nullptr, dacl, nullptr));
}

BOOL FileAccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD access, BOOL* allowed) {
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges;
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  return ::AccessCheck(descriptor, token, access, &mapping, &privileges, &privilegesSize, &granted,
                       allowed);
}

// The owner set with the rules given again, so that those inherited for the creator ("CREATOR
// OWNER") are worked out for the new owner. The restore privilege lets the token name any owner;
// it is enabled only around the one call.
BOOL GiveOwner(HANDLE file, PSID owner, PACL dacl, bool isProtected) {
  const HANDLE mayOwn = ReOpenFile(file, WRITE_OWNER | WRITE_DAC,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (mayOwn == INVALID_HANDLE_VALUE) {
    return FALSE;
  }
  HANDLE token = nullptr;
  TOKEN_PRIVILEGES restore = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  TOKEN_PRIVILEGES before = {};
  DWORD beforeSize = sizeof before;
  const bool enabled =
      OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token) &&
      LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &restore.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &restore, sizeof before, &before, &beforeSize) &&
      GetLastError() == ERROR_SUCCESS;
  const DWORD error = SetSecurityInfo(mayOwn, SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                          (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                      owner, nullptr, dacl, nullptr);
  if (enabled) {
    AdjustTokenPrivileges(token, FALSE, &before, 0, nullptr, nullptr);
  }
  if (token) {
    CloseHandle(token);
  }
  CloseHandle(mayOwn);
  return Succeeded(error);
}

BOOL RegistryText(HKEY root, const wchar_t* key, const wchar_t* value, wchar_t* text, DWORD* size) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
  if (status == ERROR_SUCCESS) {
    status = ::RegGetValueW(opened, nullptr, value, RRF_RT_REG_SZ, nullptr, text, size);
    RegCloseKey(opened);
  }
  return Succeeded(static_cast<DWORD>(status));
}

BOOL RegistryValueAt(HKEY root, const wchar_t* key, DWORD index, wchar_t* name, DWORD* nameLength,
                     wchar_t* text, DWORD* size) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
  if (status == ERROR_SUCCESS) {
    DWORD type = REG_NONE;
    status = ::RegEnumValueW(opened, index, name, nameLength, nullptr, &type,
                             reinterpret_cast<BYTE*>(text), size);
    RegCloseKey(opened);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
      *size = 0;
    }
  }
  return Succeeded(static_cast<DWORD>(status));
}

const WinCalls kReal;
const WinCalls* calls = &kReal;

}  // namespace

#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) \
  result WinCalls::Name parameters const {                                 \
    return real;                                                           \
  }
TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL

const WinCalls& WinCalls::Real() {
  return kReal;
}

const WinCalls& Calls() {
  return *calls;
}

void UseCalls(const WinCalls* replacement) {
  calls = replacement ? replacement : &kReal;
}
