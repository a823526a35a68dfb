#pragma once

#include <windows.h>
// After windows.h, which defines some of the statuses already.
#include <ntstatus.h>

// Every Windows call of the settings-file adapter, written once: X(Name, failed, result,
// parameters, arguments, real) for each, which takes what the call needs, makes the real call
// (real, from the parameters' names) and, when it fails, returns failed and leaves its code for
// GetLastError(). Where the call itself returns its code (the security calls), takes more than the
// adapter uses, or serves several purposes (GetFileInformationByHandleEx,
// SetFileInformationByHandle), the entry is a narrow wrapper (WinCalls_win32.cpp) that follows the
// same rule. From this list come WinCalls below, its real calls, and the tests' names and
// fault-injecting fake (tests/FaultyWinCalls.h). A save meets file systems, scanners and other
// programs that refuse or fail any of these calls: a test fails any of them, sets the code page
// and runs the waits without waiting. (The comparison of names and the reading of a security
// descriptor in memory touch nothing outside the process, and are called directly.)
#define TAVIMO_WIN_CALLS(X)                                                                        \
  /* Files: opening, reading, writing, naming. */                                                  \
  X(CreateFileW, INVALID_HANDLE_VALUE, HANDLE,                                                     \
    (const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes),         \
    (path, access, share, disposition, attributes),                                                \
    ::CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr))                 \
  /* CreateFileW for the right to delete, shared with all: whether the file may be replaced */     \
  X(OpenToReplace, INVALID_HANDLE_VALUE, HANDLE, (const wchar_t* path), (path),                    \
    ::CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,   \
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))                                  \
  X(CloseHandle, FALSE, BOOL, (HANDLE object), (object), ::CloseHandle(object))                    \
  X(GetFileType, FILE_TYPE_UNKNOWN, DWORD, (HANDLE file), (file), ::GetFileType(file))             \
  /* SetFilePointer, from the file's start */                                                      \
  X(SetFilePointer, INVALID_SET_FILE_POINTER, DWORD, (HANDLE file, LONG offset), (file, offset),   \
    ::SetFilePointer(file, offset, nullptr, FILE_BEGIN))                                           \
  X(ReadFile, FALSE, BOOL, (HANDLE file, void* buffer, DWORD size, DWORD* got),                    \
    (file, buffer, size, got), ::ReadFile(file, buffer, size, got, nullptr))                       \
  X(WriteFile, FALSE, BOOL, (HANDLE file, const void* bytes, DWORD size, DWORD* written),          \
    (file, bytes, size, written), ::WriteFile(file, bytes, size, written, nullptr))                \
  X(SetEndOfFile, FALSE, BOOL, (HANDLE file), (file), ::SetEndOfFile(file))                        \
  X(FlushFileBuffers, FALSE, BOOL, (HANDLE file), (file), ::FlushFileBuffers(file))                \
  X(GetFileAttributesW, INVALID_FILE_ATTRIBUTES, DWORD, (const wchar_t* path), (path),             \
    ::GetFileAttributesW(path))                                                                    \
  /* GetFileInformationByHandleEx, FileBasicInfo: attributes and times */                          \
  X(GetFileBasicInfo, FALSE, BOOL, (HANDLE file, FILE_BASIC_INFO * info), (file, info),            \
    ::GetFileInformationByHandleEx(file, FileBasicInfo, info, sizeof *info))                       \
  /* SetFileInformationByHandle, FileBasicInfo */                                                  \
  X(SetFileBasicInfo, FALSE, BOOL, (HANDLE file, FILE_BASIC_INFO * info), (file, info),            \
    ::SetFileInformationByHandle(file, FileBasicInfo, info, sizeof *info))                         \
  /* SetFileInformationByHandle: renamed to a full path; posix: FileRenameInfoEx with POSIX */     \
  /* semantics (a file others have open is replaced all the same), else FileRenameInfo */          \
  X(RenameByHandle, FALSE, BOOL, (HANDLE file, const wchar_t* to, BOOL replace, BOOL posix),       \
    (file, to, replace, posix), RenameTo(file, to, replace, posix))                                \
  X(CreateDirectoryW, FALSE, BOOL, (const wchar_t* path), (path),                                  \
    ::CreateDirectoryW(path, nullptr))                                                             \
  X(DeleteFileW, FALSE, BOOL, (const wchar_t* path), (path), ::DeleteFileW(path))                  \
  X(GetFinalPathNameByHandleW, 0, DWORD, (HANDLE file, wchar_t * path, DWORD size),                \
    (file, path, size), ::GetFinalPathNameByHandleW(file, path, size, VOLUME_NAME_DOS))            \
  X(GetLongPathNameW, 0, DWORD, (const wchar_t* path, wchar_t* buffer, DWORD size),                \
    (path, buffer, size), ::GetLongPathNameW(path, buffer, size))                                  \
  /* GetFileInformationByHandle: size, last write and identity, the cheap sign of a change */      \
  X(GetFileInformationByHandle, FALSE, BOOL, (HANDLE file, BY_HANDLE_FILE_INFORMATION * info),     \
    (file, info), ::GetFileInformationByHandle(file, info))                                        \
  /* RtlGetLastNtStatus: the status behind the last failure's code, where one code stands for */   \
  /* several (access denied, and a name pending deletion); it cannot fail */                       \
  X(RtlGetLastNtStatus, 0, LONG, (), (), ::RtlGetLastNtStatus())                                   \
  /* Where the process and its files are. */                                                       \
  X(GetModuleFileNameW, 0, DWORD, (wchar_t * buffer, DWORD size), (buffer, size),                  \
    ::GetModuleFileNameW(nullptr, buffer, size))                                                   \
  X(GetTempPathW, 0, DWORD, (DWORD size, wchar_t * buffer), (size, buffer),                        \
    ::GetTempPathW(size, buffer))                                                                  \
  X(GetEnvironmentVariableW, 0, DWORD, (const wchar_t* name, wchar_t* buffer, DWORD size),         \
    (name, buffer, size), ::GetEnvironmentVariableW(name, buffer, size))                           \
  /* The access rules of files, and what the process's token may do. */                            \
  /* GetSecurityInfo: the access rules and the owner; the descriptor is freed with LocalFree */    \
  X(GetSecurityInfo, FALSE, BOOL, (HANDLE file, PACL * dacl, PSECURITY_DESCRIPTOR * descriptor),   \
    (file, dacl, descriptor), AccessRulesOf(file, dacl, descriptor))                               \
  /* SetSecurityInfo: the access rules, protected from inheritance or not */                       \
  X(SetSecurityInfo, FALSE, BOOL, (HANDLE file, PACL dacl, bool isProtected),                      \
    (file, dacl, isProtected), GiveAccessRules(file, dacl, isProtected))                           \
  X(GetFileSecurityW, FALSE, BOOL,                                                                 \
    (const wchar_t* path, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,            \
     DWORD size, DWORD* needed),                                                                   \
    (path, wanted, descriptor, size, needed),                                                      \
    ::GetFileSecurityW(path, wanted, descriptor, size, needed))                                    \
  /* OpenProcessToken, this process's */                                                           \
  X(OpenProcessToken, FALSE, BOOL, (DWORD access, HANDLE * token), (access, token),                \
    ::OpenProcessToken(GetCurrentProcess(), access, token))                                        \
  X(GetTokenInformation, FALSE, BOOL,                                                              \
    (HANDLE token, TOKEN_INFORMATION_CLASS what, void* answer, DWORD size, DWORD* needed),         \
    (token, what, answer, size, needed), ::GetTokenInformation(token, what, answer, size, needed)) \
  /* DuplicateToken, as an impersonation token (what AccessCheck takes) */                         \
  X(DuplicateToken, FALSE, BOOL, (HANDLE token, HANDLE * duplicate), (token, duplicate),           \
    ::DuplicateToken(token, SecurityImpersonation, duplicate))                                     \
  /* AccessCheck, for a file's generic rights */                                                   \
  X(AccessCheck, FALSE, BOOL,                                                                      \
    (PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD access, BOOL * allowed),                 \
    (descriptor, token, access, allowed), FileAccessCheck(descriptor, token, access, allowed))     \
  /* SetSecurityInfo, the owner and the access rules given again for it, through a handle of */    \
  /* its own that may set them (WRITE_OWNER, WRITE_DAC), the restore privilege enabled */          \
  /* meanwhile where the token holds it (any owner then) */                                        \
  X(SetOwner, FALSE, BOOL, (HANDLE file, PSID owner, PACL dacl, bool isProtected),                 \
    (file, owner, dacl, isProtected), GiveOwner(file, owner, dacl, isProtected))                   \
  /* The desktop's user: the shell's process, its token, and the registry's keys. */               \
  X(GetShellWindow, nullptr, HWND, (), (), ::GetShellWindow())                                     \
  X(GetWindowThreadProcessId, 0, DWORD, (HWND window, DWORD * process), (window, process),         \
    ::GetWindowThreadProcessId(window, process))                                                   \
  /* OpenProcess, to ask about it only */                                                          \
  X(OpenProcess, nullptr, HANDLE, (DWORD id), (id),                                                \
    ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id))                                   \
  /* OpenProcessToken, another process's, to ask about it only */                                  \
  X(OpenTokenOf, FALSE, BOOL, (HANDLE process, HANDLE * token), (process, token),                  \
    ::OpenProcessToken(process, TOKEN_QUERY, token))                                               \
  /* RegGetValueW: a key's text value (the 64-bit view), its variables expanded; size in bytes */  \
  X(RegGetValueW, FALSE, BOOL,                                                                     \
    (HKEY root, const wchar_t* key, const wchar_t* value, wchar_t* text, DWORD* size),             \
    (root, key, value, text, size), RegistryText(root, key, value, text, size))                    \
  /* RegEnumValueW: a key's value at index, its name and its text (empty unless it is text) */     \
  X(RegEnumValueW, FALSE, BOOL,                                                                    \
    (HKEY root, const wchar_t* key, DWORD index, wchar_t* name, DWORD* nameLength, wchar_t* text,  \
     DWORD* size),                                                                                 \
    (root, key, index, name, nameLength, text, size),                                              \
    RegistryValueAt(root, key, index, name, nameLength, text, size))                               \
  /* The turn copies of the tool take on the settings file: a lock file beside its copies. */      \
  /* CreateFileW: made or opened, shared with nobody, hidden, removed when closed */               \
  X(CreateLockFile, INVALID_HANDLE_VALUE, HANDLE, (const wchar_t* path), (path),                   \
    ::CreateFileW(path, DELETE, 0, nullptr, OPEN_ALWAYS,                                           \
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr))                     \
  /* The clock and the code page: the waits, and how the profile routines store text. */           \
  X(Sleep, , void, (DWORD milliseconds), (milliseconds), ::Sleep(milliseconds))                    \
  X(GetACP, 0, UINT, (), (), ::GetACP())                                                           \
  /* GetTickCount64: the time the waits have taken, their tries with their sleeps */               \
  X(GetTickCount64, 0, ULONGLONG, (), (), ::GetTickCount64())                                      \
  /* The profile routines. */                                                                      \
  X(GetPrivateProfileStringW, 0, DWORD,                                                            \
    (const wchar_t* section, const wchar_t* key, const wchar_t* defaultText, wchar_t* buffer,      \
     DWORD size, const wchar_t* path),                                                             \
    (section, key, defaultText, buffer, size, path),                                               \
    ::GetPrivateProfileStringW(section, key, defaultText, buffer, size, path))                     \
  X(WritePrivateProfileStringW, FALSE, BOOL,                                                       \
    (const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* path),       \
    (section, key, value, path), ::WritePrivateProfileStringW(section, key, value, path))

// The calls of the list, one virtual call each, the real one by default (as the native build's
// DiskCalls).
class WinCalls {
 public:
  virtual ~WinCalls() = default;
#define TAVIMO_WIN_CALL(Name, failed, result, parameters, arguments, real) \
  virtual result Name parameters const;
  TAVIMO_WIN_CALLS(TAVIMO_WIN_CALL)
#undef TAVIMO_WIN_CALL

  // The system's own calls, which every run of the tool uses.
  static const WinCalls& Real();
};

// The table the adapter calls through: the real calls unless a test put others in their place.
const WinCalls& Calls();
// Puts calls in the place of the table (a test's, which it keeps alive) until the next call;
// nullptr puts the real calls back.
void UseCalls(const WinCalls* calls);
