#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The disk calls of a Windows save, each a plain function that throws SettingsFileError (a
// SettingsFailure with the system's code) when it fails.

// The file's bytes, read whole through one handle; nothing when it does not exist. A folder or a
// device in its place is not a file; a file that cannot be read fails as unreadable.
std::optional<std::string> ReadWholeFile(const std::wstring& path);

// Makes the folder at path (ending in a backslash) and those above it that are missing, as Windows
// does for a VirtualStore copy's.
void MakeFolders(const std::wstring& path);

// A new file (CREATE_NEW, normal attributes) holding bytes. Fails with the system's code, among
// them ERROR_FILE_EXISTS.
void MakeNewFile(const std::wstring& path, std::string_view bytes);

// The path of the file that path opens, as the system resolved it (after any redirection), in
// the form LongForm gives.
std::wstring FinalPathOf(const std::wstring& path);

// Flushes what was written to the file to the disk, through a handle opened for it; the
// system's code when it cannot (ERROR_SUCCESS when flushed).
DWORD FlushFile(const std::wstring& path);

// Gives the new file what the old one has that a replacement would lose: its attributes, its
// explicit access rules (where it has any) and its creation time.
void CarryMetadata(const std::wstring& from, const std::wstring& to);

// Renames from over to (replace: to exists and is replaced) and flushes the rename. Returns the
// system's code: 0 when renamed.
DWORD RenameFile(const std::wstring& from, const std::wstring& to, bool replace);

// Writes bytes over the file at path (or creates it when it did not exist), cuts it there and
// flushes it. Returns the system's code: 0 when written.
DWORD WriteOver(const std::wstring& path, std::string_view bytes, bool existed);

// Whether a call refused with this code may succeed a moment later: another program (a virus
// scanner, the indexer, a sync client) holds the file briefly. Access denied is one only where
// the file is not read-only; a code that says the file is gone never is.
bool IsBriefRefusal(DWORD error, const std::wstring& path);

// Waits out brief refusals for about two seconds in all over one operation.
class RefusalWaits {
 public:
  // Waits a moment and returns true when error is a brief refusal and time is left.
  bool WaitOut(DWORD error, const std::wstring& path);

 private:
  DWORD waited_ = 0;
};
