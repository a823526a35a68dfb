#include "settings/win32/WinCalls_win32.h"

#include <aclapi.h>

#include <cwchar>

namespace {

// The narrow wrappers of the list.

BOOL RenameTo(HANDLE file, const wchar_t* to, BOOL replace) {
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
  rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
  rename.info.FileNameLength = static_cast<DWORD>((prefixLength + length) * sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename);
}

// The security calls return their code: it is left for GetLastError() as the other calls leave it.
BOOL Succeeded(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL AccessRulesOf(HANDLE file, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
  return Succeeded(GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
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

// ntdll's RtlGetLastNtStatus, looked up once before the first call: the executable imports no
// DLL but the four it names (docs/windows.md), and ntdll is loaded into every process.
using LastNtStatusFunction = NTSTATUS(NTAPI*)();
const LastNtStatusFunction kLastNtStatus =
    reinterpret_cast<LastNtStatusFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));

NTSTATUS LastNtStatus() {
  return kLastNtStatus ? kLastNtStatus() : STATUS_SUCCESS;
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
