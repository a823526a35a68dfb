#include "settings/win32/WinCalls_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

namespace {

const WinCalls kReal = {
    .CreateFileW =
        [](const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
          return ::CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
        },
    .ReadFile = [](HANDLE file, void* buffer, DWORD size,
                   DWORD* got) { return ::ReadFile(file, buffer, size, got, nullptr); },
    .WriteFile = [](HANDLE file, const void* bytes, DWORD size,
                    DWORD* written) { return ::WriteFile(file, bytes, size, written, nullptr); },
    .SetEndOfFile = [](HANDLE file) { return ::SetEndOfFile(file); },
    .FlushFileBuffers = [](HANDLE file) { return ::FlushFileBuffers(file); },
    .GetFileAttributesW = [](const wchar_t* path) { return ::GetFileAttributesW(path); },
    .GetFileBasicInfo =
        [](HANDLE file, FILE_BASIC_INFO* info) {
          return ::GetFileInformationByHandleEx(file, FileBasicInfo, info, sizeof *info);
        },
    .SetFileBasicInfo =
        [](HANDLE file, FILE_BASIC_INFO* info) {
          return ::SetFileInformationByHandle(file, FileBasicInfo, info, sizeof *info);
        },
    .RenameByHandle =
        [](HANDLE file, const wchar_t* to, BOOL replace) {
          // The system's own form of the path (\??\C:\... or \??\UNC\server\...): a
          // Win32 path is not what the call takes, and a bare name Wine takes from the current
          // folder. The paths the save renames to are at most MAX_PATH characters long.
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
          rename.info.FileNameLength =
              static_cast<DWORD>((prefixLength + length) * sizeof(wchar_t));
          return ::SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename);
        },
    .CreateDirectoryW = [](const wchar_t* path) { return ::CreateDirectoryW(path, nullptr); },
    .DeleteFileW = [](const wchar_t* path) { return ::DeleteFileW(path); },
    .GetFinalPathNameByHandleW =
        [](HANDLE file, wchar_t* path, DWORD size) {
          return ::GetFinalPathNameByHandleW(file, path, size, VOLUME_NAME_DOS);
        },
    .GetSecurityInfo =
        [](HANDLE file, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
          const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, dacl, nullptr, descriptor);
          SetLastError(error);
          return error == ERROR_SUCCESS ? TRUE : FALSE;
        },
    .SetSecurityInfo =
        [](HANDLE file, PACL dacl, bool isProtected) {
          const DWORD error = ::SetSecurityInfo(
              file, SE_FILE_OBJECT,
              DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION),
              nullptr, nullptr, dacl, nullptr);
          SetLastError(error);
          return error == ERROR_SUCCESS ? TRUE : FALSE;
        },
    .GetFileSecurityW =
        [](const wchar_t* path, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,
           DWORD size,
           DWORD* needed) { return ::GetFileSecurityW(path, wanted, descriptor, size, needed); },
    .CreateMutexW = [](const wchar_t* name) -> HANDLE {
      // Every user may take the turn (runs in other logon sessions share the name), and a
      // run at any integrity level: an elevated run's mutex would be closed to a normal one.
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
              L"D:(A;;GA;;;WD)S:(ML;;NW;;;LW)", SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
      }
      SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
      const HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name);
      const DWORD error = GetLastError();
      LocalFree(descriptor);
      SetLastError(error);
      return mutex;
    },
    .WaitForSingleObject = [](HANDLE object) { return ::WaitForSingleObject(object, INFINITE); },
    .GetPrivateProfileStringW =
        [](const wchar_t* section, const wchar_t* key, const wchar_t* defaultText, wchar_t* buffer,
           DWORD size, const wchar_t* path) {
          return ::GetPrivateProfileStringW(section, key, defaultText, buffer, size, path);
        },
    .WritePrivateProfileStringW =
        [](const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* path) {
          return ::WritePrivateProfileStringW(section, key, value, path);
        },
};

WinCalls calls = kReal;

}  // namespace

const WinCalls& WinCalls::Real() {
  return kReal;
}

WinCalls& Calls() {
  return calls;
}
