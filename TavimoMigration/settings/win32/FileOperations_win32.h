#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/win32/RefusalWaits_win32.h"

// The file operations a Windows save is made of, each through the table of calls
// (WinCalls_win32.h) and throwing SettingsFileError (a SettingsFailure with the system's code) when
// it fails, or returning the system's code where the caller decides.

// Other programs may read, write, rename and remove a file opened so: the save's reads of the
// settings file and its copies stand in nobody's way.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The file's bytes, read whole through one handle; nothing when it does not exist. A folder or a
// device in its place is not a file; a file that cannot be read fails as unreadable.
std::optional<std::string> ReadWholeFile(const std::wstring& path);

// The bytes of the file the handle holds, from its start.
std::string ReadThrough(HANDLE file);

// What tells another program's change without reading the file: its size, its last write and
// which file it is.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path, through a handle that asks for its attributes only (which no
// program's sharing refuses); nothing when it does not exist.
std::optional<FileStamp> StampOf(const std::wstring& path);

// Makes the folder at path (ending in a backslash) and those above it that are missing, as Windows
// does for a VirtualStore copy's.
void MakeFolders(const std::wstring& path);

// A new file (CREATE_NEW) holding bytes, encrypted when asked (a file system that does not keep
// it so fails as EncryptionNotKept). Returns the system's code, among them ERROR_FILE_EXISTS: 0
// when made. A file that could not be written whole is removed.
DWORD MakeNewFile(const std::wstring& path, std::string_view bytes, bool encrypted);

// MakeNewFile made again while another program holds the name for a moment (a file pending
// deletion among them); fails the operation when the file cannot be made.
void MakeNewFileWaiting(const std::wstring& path, std::string_view bytes, bool encrypted,
                        RefusalWaits& waits);

// Opens the file at path so that no other program may write, remove or rename it while the handle
// is open, with the rights to flush it and rename it, and to give it access rules only where it
// must be given some (an owner's rights or a share may refuse those alone). An invalid handle when
// it cannot (GetLastError() tells).
Handle HoldFile(const std::wstring& path, bool givenRules);

// Renames the held file over the file at path (replacing it when replace is set): with POSIX
// semantics where the system has them, so that a file others read is replaced all the same,
// else as a plain rename. Returns the system's code: 0 when renamed.
DWORD RenameOver(HANDLE held, const std::wstring& path, bool replace);

// The settings file at path refused to be written (opened to be written over, or replaced) with
// this code: its read-only attribute and its access rules each in their own words, with the code;
// any other code in the system's.
[[noreturn]] void ThrowWriteRefused(const std::wstring& path, DWORD error);

// Opens the file at path to write over it (or creates it when it did not exist), letting other
// programs only read it meanwhile. An invalid handle when it cannot (GetLastError() tells).
Handle OpenToWriteOver(const std::wstring& path, bool existed);

// Writes bytes over the open file from its start, cuts it there and flushes it. Returns the
// system's code: 0 when written.
DWORD WriteOver(HANDLE file, std::string_view bytes);

// Removes a stopped run's file at path, waiting out brief refusals; a missing file is no failure.
// One that cannot be removed fails the operation, naming its path: ReadOnlyFile for a read-only
// one, LeftoverNotRemovable (with the code) for any other.
void RemoveLeftover(const std::wstring& path, RefusalWaits& waits);
