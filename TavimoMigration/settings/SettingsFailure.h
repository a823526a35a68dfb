#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

// Why an operation on the settings file failed, as the message to the user needs it, each kind
// written once: X(Name) for each. From this list come FailureKind, FailureKindName and
// kFailureKinds, and the message's check that every kind has its words (FailureMessage.cpp).
#define TAVIMO_FAILURE_KINDS(X)                                                   \
  /* a platform call failed; code: errno, or GetLastError() on Windows */         \
  X(System)                                                                       \
  /* the file exists but cannot be opened for reading; code: why, as System */    \
  X(FileUnreadable)                                                               \
  /* a folder, a named pipe or a device stands where the file should be */        \
  X(NotRegularFile)                                                               \
  /* Windows: a full path of MAX_PATH characters or more */                       \
  X(PathTooLong)                                                                  \
  /* Windows: a file in the system's code page, which is not 932; code: it */     \
  X(CodePageNotJapanese)                                                          \
  /* Windows: a file starting with UTF-8's byte-order mark */                     \
  X(Utf8ByteOrderMark)                                                            \
  /* Windows: a file starting with UTF-16 BE's byte-order mark */                 \
  X(Utf16BeByteOrderMark)                                                         \
  /* Windows: no file, but the new file of a run that was stopped is left */      \
  X(LeftoverWithoutFile)                                                          \
  /* Windows: a value of 65,534 characters or more; detail: "[section] key" */    \
  X(ValueTooLong)                                                                 \
  /* the value cannot be stored so that it reads back; detail: "[section] key" */ \
  X(ValueNotStorable)                                                             \
  /* a line would follow the half unit ending a UTF-16 file; detail: as above */  \
  X(AfterHalfUnit)                                                                \
  /* a section of 4 GiB or more; detail: "[section]" */                           \
  X(SectionTooLarge)                                                              \
  /* another program changed the file under every attempt */                      \
  X(FileKeptChanging)                                                             \
  X(OutOfMemory)                                                                  \
  /* the file really written has the read-only attribute; detail: its path when   \
     it is not the settings file (a leftover) */                                  \
  X(ReadOnlyFile)                                                                 \
  /* the file really written refused this user's write (its access rules, or a    \
     share's); code: the refusal */                                               \
  X(WriteForbidden)                                                               \
  /* another program kept refusing the file past the wait; code: its refusal */   \
  X(HeldByAnotherProgram)                                                         \
  /* Windows: another program removed or changed the operation's new file */      \
  X(TemporaryFileChanged)                                                         \
  /* Tavimo.ini is a symbolic link whose target does not exist */                 \
  X(BrokenLink)                                                                   \
  /* Windows: run as administrator while a VirtualStore copy exists */            \
  X(ElevatedOverVirtualStore)                                                     \
  /* Windows: a stopped run's new file that cannot be removed; code: why;         \
     detail: its path */                                                          \
  X(LeftoverNotRemovable)                                                         \
  /* Windows: the file is encrypted and a copy of it could not be made            \
     encrypted (the file system does not); detail: the copy's path */             \
  X(EncryptionNotKept)                                                            \
  /* Windows: run as administrator, and whether the desktop's user has a          \
     VirtualStore copy could not be found out */                                  \
  X(ElevatedCopyUnknown)                                                          \
  /* Windows: the utility is set to run as administrator (it reads the file),     \
     and Windows would give this run the VirtualStore copy */                     \
  X(UtilityElevated)                                                              \
  /* Windows: run as administrator, Tavimo.ini is a symbolic link in a folder     \
     that users other than the administrators may change */                       \
  X(LinkInOpenFolder)                                                             \
  /* Windows: an earlier run was stopped while it wrote over the file in place,   \
     and the file is not the version it wrote; detail: the file that keeps that   \
     version whole */                                                             \
  X(InterruptedSave)                                                              \
  /* Windows: another copy of the tool, or another program, kept the lock file    \
     of the operation's turn past the wait; code: its refusal */                  \
  X(TurnHeld)

enum class FailureKind {
#define TAVIMO_FAILURE_KIND(Name) Name,
  TAVIMO_FAILURE_KINDS(TAVIMO_FAILURE_KIND)
#undef TAVIMO_FAILURE_KIND
};

// How many kinds there are: they are 0 to kFailureKinds - 1, in the list's order.
#define TAVIMO_FAILURE_KIND(Name) +1
inline constexpr int kFailureKinds = 0 TAVIMO_FAILURE_KINDS(TAVIMO_FAILURE_KIND);
#undef TAVIMO_FAILURE_KIND

// The kind's name as the list writes it ("BrokenLink"), for tests to print.
constexpr const char* FailureKindName(FailureKind kind) {
  switch (kind) {
#define TAVIMO_FAILURE_KIND(Name) \
  case FailureKind::Name:         \
    return #Name;
    TAVIMO_FAILURE_KINDS(TAVIMO_FAILURE_KIND)
#undef TAVIMO_FAILURE_KIND
  }
  return "(not a kind)";
}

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
