#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

// Why an operation on the settings file failed, as the message to the user needs it.
enum class FailureKind {
  System,                // a platform call failed; code: errno, or GetLastError() on Windows
  FileUnreadable,        // the file exists but cannot be opened for reading; code: why, as System
  NotRegularFile,        // a folder, a named pipe or a device stands where the file should be
  PathTooLong,           // Windows: a full path of MAX_PATH characters or more
  CodePageNotJapanese,   // Windows: a file in the system's code page, which is not 932; code: it
  Utf8ByteOrderMark,     // Windows: a file starting with UTF-8's byte-order mark
  Utf16BeByteOrderMark,  // Windows: a file starting with UTF-16 BE's byte-order mark
  LeftoverWithoutFile,   // Windows: no file, but the new file of a run that was stopped is left
  ValueTooLong,          // Windows: a value of 65,534 characters or more; detail: "[section] key"
  ValueNotStorable,  // the value cannot be stored so that it reads back; detail: "[section] key"
  AfterHalfUnit,     // a line would follow the half unit ending a UTF-16 file; detail: as above
  SectionTooLarge,   // a section of 4 GiB or more; detail: "[section]"
  FileKeptChanging,  // another program changed the file under every attempt
  OutOfMemory,
  ReadOnlyFile,    // the file really written has the read-only attribute; detail: its path when
                   // it is not the settings file (a leftover)
  WriteForbidden,  // the access rules of the file really written do not let this user write it
  HeldByAnotherProgram,  // another program kept refusing the file past the wait; code: its refusal
  TemporaryFileChanged,  // Windows: another program removed or changed the operation's new file
  BrokenLink,            // Tavimo.ini is a symbolic link whose target does not exist
  ElevatedOverVirtualStore,  // Windows: run as administrator while a VirtualStore copy exists
  LeftoverNotRemovable,      // Windows: a stopped run's new file that cannot be removed; code: why;
                             // detail: its path
  EncryptionNotKept,         // Windows: the file is encrypted and a copy of it could not be made
                             // encrypted (the file system does not); detail: the copy's path
};

struct SettingsFailure {
  FailureKind kind;
  std::uint32_t code = 0;
  std::u16string detail{};
  // Only where bytes were written over the file itself and the write failed midway: the file may
  // be damaged. Every other failure leaves it byte for byte as it was.
  bool fileMayBeDamaged = false;
};

// The one way a settings-file operation fails (SettingsFileChanged aside, which asks for a retry).
struct SettingsFileError {
  SettingsFailure failure;
};

// "[section] key", how a message names a value.
inline std::u16string ValueName(std::u16string_view section, std::u16string_view key) {
  std::u16string name = u"[";
  name += section;
  name += u"] ";
  name += key;
  return name;
}

// A platform call failed with this code (errno, or GetLastError() on Windows).
[[noreturn]] inline void ThrowSystemFailure(std::uint32_t code) {
  throw SettingsFileError{{FailureKind::System, code}};
}

// The C library's call just made failed: errno says why.
[[noreturn]] inline void ThrowErrno() {
  ThrowSystemFailure(static_cast<std::uint32_t>(errno));
}
