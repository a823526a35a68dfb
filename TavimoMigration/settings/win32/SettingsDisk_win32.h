#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The disk calls of a Windows save, each made through the table of calls (WinCalls_win32.h) and
// throwing SettingsFileError (a SettingsFailure with the system's code) when it fails, or
// returning the system's code where the caller decides.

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

// Makes the folder at path (ending in a backslash) and those above it that are missing, as Windows
// does for a VirtualStore copy's.
void MakeFolders(const std::wstring& path);

// A new file (CREATE_NEW) holding bytes, encrypted when asked (a file system that does not keep
// it so fails as EncryptionNotKept). Returns the system's code, among them ERROR_FILE_EXISTS: 0
// when made. A file that could not be written whole is removed.
DWORD MakeNewFile(const std::wstring& path, std::string_view bytes, bool encrypted);

// Opens the file at path so that no other program may write, remove or rename it while the handle
// is open, with the rights to flush it, give it access rules and rename it. An invalid handle when
// it cannot (GetLastError() tells).
Handle HoldFile(const std::wstring& path);

// What stands at the settings file's path: a symbolic link's final target, when it is one (the
// file really read and written), or a link whose target does not exist.
struct FileKind {
  std::optional<std::wstring> linkTarget;
  bool brokenLink = false;
};
FileKind KindOf(const std::wstring& path);

// The path of the file (or folder) at path, as the system resolved it (after links, junctions and
// any redirection), in the form LongForm gives; nothing when it cannot be found out.
std::optional<std::wstring> FinalPathOf(const std::wstring& path);

// Gives the held new file what the file at from has that a replacement would lose: its
// attributes (and the archive attribute: the content changed), its explicit access rules (where
// it has any) and its creation time.
void CarryMetadata(const std::wstring& from, HANDLE to);

// Writes bytes over the file at path (or creates it when it did not exist), cuts it there and
// flushes it. Returns the system's code: 0 when written; started tells that the file itself was
// written to before the failure.
DWORD WriteOver(const std::wstring& path, std::string_view bytes, bool existed, bool& started);

// Whether a call refused with this code may succeed a moment later: another program (a virus
// scanner, the indexer, a sync client) holds the file briefly, or a name is pending deletion.
// Access denied is one only where the file is not read-only; a code that says the file is gone
// never is.
bool IsBriefRefusal(DWORD error, const std::wstring& path);

// The one way a call is made again while another program holds its file for a moment: about two
// seconds in all over one operation.
class RefusalWaits {
 public:
  // Makes call() (the system's code, ERROR_SUCCESS when done) again while it is refused briefly
  // and time is left; returns its last code. A brief refusal that outlasts the wait fails the
  // operation as HeldByAnotherProgram, with its code.
  template <typename Call>
  DWORD Retry(const std::wstring& path, Call call) {
    for (;;) {
      const DWORD error = call();
      if (error == ERROR_SUCCESS || !IsBriefRefusal(error, path)) {
        return error;
      }
      Wait(error);
    }
  }

 private:
  void Wait(DWORD error);
  DWORD waited_ = 0;
};

// Removes a stopped run's file at path, waiting out brief refusals; a missing file is no failure.
// One that cannot be removed fails the operation, naming its path: ReadOnlyFile for a read-only
// one, LeftoverNotRemovable (with the code) for any other.
void RemoveLeftover(const std::wstring& path, RefusalWaits& waits);
