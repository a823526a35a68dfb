#pragma once

#include <accctrl.h>
#include <windows.h>

#include <type_traits>

// Every Windows call of the settings-file adapter that touches the disk, a file's security or the
// mutex the copies of the tool take turns with, one entry each, the real call by default (as the
// native build's DiskCalls). A save meets file systems, scanners and other programs that refuse or
// fail any of them; tests replace an entry so that every path and every failure is run. Each entry
// fails as its call does: it returns the value written beside it and leaves its code for
// GetLastError(). Where the call itself returns its code (the security calls), or serves several
// purposes (GetFileInformationByHandleEx, SetFileInformationByHandle), the entry is a narrow
// wrapper that follows the same rule.
#define TAVIMO_WIN_CALLS(X)                                                                        \
  X(CreateFileW, INVALID_HANDLE_VALUE,                                                             \
    HANDLE(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes))   \
  X(ReadFile, FALSE, BOOL(HANDLE file, void* buffer, DWORD size, DWORD* got))                      \
  X(WriteFile, FALSE, BOOL(HANDLE file, const void* bytes, DWORD size, DWORD* written))            \
  X(SetEndOfFile, FALSE, BOOL(HANDLE file))                                                        \
  X(FlushFileBuffers, FALSE, BOOL(HANDLE file))                                                    \
  X(GetFileAttributesW, INVALID_FILE_ATTRIBUTES, DWORD(const wchar_t* path))                       \
  /* GetFileInformationByHandleEx, FileBasicInfo: attributes and times */                          \
  X(GetFileBasicInfo, FALSE, BOOL(HANDLE file, FILE_BASIC_INFO* info))                             \
  /* SetFileInformationByHandle, FileBasicInfo */                                                  \
  X(SetFileBasicInfo, FALSE, BOOL(HANDLE file, FILE_BASIC_INFO* info))                             \
  /* SetFileInformationByHandle, FileRenameInfo: renamed to a full path */                         \
  X(RenameByHandle, FALSE, BOOL(HANDLE file, const wchar_t* to, BOOL replace))                     \
  X(CreateDirectoryW, FALSE, BOOL(const wchar_t* path))                                            \
  X(DeleteFileW, FALSE, BOOL(const wchar_t* path))                                                 \
  X(GetFinalPathNameByHandleW, 0, DWORD(HANDLE file, wchar_t* path, DWORD size))                   \
  /* GetSecurityInfo: the access rules; the descriptor is freed with LocalFree */                  \
  X(GetSecurityInfo, FALSE, BOOL(HANDLE file, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor))       \
  /* SetSecurityInfo: the access rules, protected from inheritance or not */                       \
  X(SetSecurityInfo, FALSE, BOOL(HANDLE file, PACL dacl, bool isProtected))                        \
  X(GetFileSecurityW, FALSE,                                                                       \
    BOOL(const wchar_t* path, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,        \
         DWORD size, DWORD* needed))                                                               \
  /* CreateMutexW in the Global\ namespace, open to every user */                                  \
  X(CreateMutexW, nullptr, HANDLE(const wchar_t* name))                                            \
  X(WaitForSingleObject, WAIT_FAILED, DWORD(HANDLE object))                                        \
  X(GetPrivateProfileStringW, 0,                                                                   \
    DWORD(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText, wchar_t* buffer, \
          DWORD size, const wchar_t* path))                                                        \
  X(WritePrivateProfileStringW, FALSE,                                                             \
    BOOL(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* path))

struct WinCalls {
#define TAVIMO_WIN_CALL_MEMBER(name, failed, type) std::add_pointer_t<type> name;
  TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL_MEMBER)
#undef TAVIMO_WIN_CALL_MEMBER

  // The system's own calls.
  static const WinCalls& Real();
};

// The table the adapter calls through: the real calls unless a test replaced some.
WinCalls& Calls();
