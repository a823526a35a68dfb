#include "settings/win32/ProfileSettingsFile_win32.h"

#include "settings/win32/FileMetadata_win32.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/ProfileString_win32.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "text/win32/WideText_win32.h"

namespace {

[[noreturn]] void ThrowTemporaryFileChanged() {
  throw SettingsFileError{{FailureKind::TemporaryFileChanged}};
}

// read(), which throws FileUnreadable when the file cannot be read, made again while another
// program holds path for a moment.
template <typename ReadCall>
auto Reading(RefusalWaits& waits, const std::wstring& path, ReadCall read) -> decltype(read()) {
  decltype(read()) result{};
  const DWORD error = waits.Retry(path, [&] {
    try {
      result = read();
      return static_cast<DWORD>(ERROR_SUCCESS);
    } catch (const SettingsFileError& failure) {
      if (failure.failure.kind != FailureKind::FileUnreadable) {
        throw;
      }
      return static_cast<DWORD>(failure.failure.code);
    }
  });
  if (error != ERROR_SUCCESS) {
    throw SettingsFileError{{FailureKind::FileUnreadable, error}};
  }
  return result;
}

}  // namespace

ProfileSettingsFile::ProfileSettingsFile(std::vector<Handle> turns, SavePlan plan,
                                         std::optional<std::string> bytes, bool encrypted,
                                         RefusalWaits waits)
    : turns_(std::move(turns)),
      plan_(std::move(plan)),
      bytes_(std::move(bytes)),
      encrypted_(encrypted),
      waits_(waits) {}

ProfileSettingsFile::~ProfileSettingsFile() {
  Discard(plan_.copy);
  Discard(plan_.replacement);
}

// Answered from the copy, which holds the file as it was opened until Save. A value that may have
// been cut, or a read that could not read the file, fails the operation; so does an empty answer
// from a copy that is gone (the routines read a missing file as empty).
std::u16string ProfileSettingsFile::Read(std::u16string_view section, std::u16string_view key) {
  const std::wstring value = Reading(waits_, plan_.copy, [&] {
    return ReadProfileString(Calls(), TerminatedWide(section), TerminatedWide(key), plan_.copy);
  });
  if (value.empty() && Calls().GetFileAttributesW(plan_.copy.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (IsMissingCode(error)) {
      ThrowTemporaryFileChanged();
    }
    ThrowSystemFailure(error);
  }
  return FromWide(value);
}

// Held until Save, so that the reads answer from the file as it was opened.
void ProfileSettingsFile::Write(std::u16string_view section, std::u16string_view key,
                                std::u16string_view value) {
  writes_.push_back({TerminatedWide(section), TerminatedWide(key), TerminatedWide(value)});
}

// The writes go to both copies, one by one, as the routines make them. (The cache flush that
// three null arguments ask for reports failure on some platforms even when nothing is pending, so
// it is not relied on: the file put in place is flushed through its own handle.)
void ProfileSettingsFile::Save() {
  MakeWrites(plan_.copy);
  const std::optional<std::string> made =
      Reading(waits_, plan_.copy, [&] { return ReadWholeFile(plan_.copy); });
  if (!made) {
    ThrowTemporaryFileChanged();
  }
  MakeNewFileWaiting(plan_.replacement, bytes_.value_or(""), encrypted_, waits_);
  MakeWrites(plan_.replacement);
  Handle held;
  const DWORD error = waits_.Retry(plan_.replacement, [&] {
    held = HoldFile(plan_.replacement);
    return held.valid() ? ERROR_SUCCESS : GetLastError();
  });
  if (IsMissingCode(error)) {
    ThrowTemporaryFileChanged();
  }
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
  // Held from here on: what is compared is what is put in place.
  if (ReadThrough(held.get()) != *made) {
    ThrowTemporaryFileChanged();
  }
  if (plan_.method == SaveMethod::Replace) {
    Replace(held.get());
  } else {
    WriteInPlace(*made);
  }
  Discard(plan_.copy);
}

// Removes a copy the operation made. One that cannot be removed now is removed, or named, by the
// next run: the operation's outcome stands.
void ProfileSettingsFile::Discard(const std::wstring& made) {
  try {
    RemoveLeftover(made, waits_);
  } catch (const SettingsFileError&) {
  }
}

void ProfileSettingsFile::MakeWrites(const std::wstring& path) {
  for (const PendingWrite& write : writes_) {
    const DWORD error = waits_.Retry(path, [&] {
      return Calls().WritePrivateProfileStringW(write.section.c_str(), write.key.c_str(),
                                                write.value.c_str(), path.c_str())
                 ? ERROR_SUCCESS
                 : GetLastError();
    });
    if (error != ERROR_SUCCESS) {
      ThrowSystemFailure(error);
    }
  }
}

// Whether the file the operation started from is still as it was read, its bytes and its presence
// (and, while the VirtualStore copy is missing, that copy's absence).
bool ProfileSettingsFile::Unchanged() {
  return Reading(waits_, plan_.source, [&] { return ReadWholeFile(plan_.source); }) == bytes_ &&
         (plan_.source == plan_.target ||
          Calls().GetFileAttributesW(plan_.target.c_str()) == INVALID_FILE_ATTRIBUTES);
}

// Replaces the file at once by the held one, with what the old one had.
void ProfileSettingsFile::Replace(HANDLE held) {
  const bool replacing = plan_.source == plan_.target && bytes_;
  if (replacing) {
    if (!Unchanged()) {
      throw SettingsFileChanged{};  // what it had is another file's now, or nobody's
    }
    CarryMetadata(plan_.target, held);
  }
  if (!Calls().FlushFileBuffers(held)) {
    ThrowSystemFailure(GetLastError());
  }
  const DWORD error = waits_.Retry(plan_.target, [&] {
    if (!Unchanged()) {
      throw SettingsFileChanged{};
    }
    return Calls().RenameByHandle(held, plan_.target.c_str(), replacing) ? ERROR_SUCCESS
                                                                         : GetLastError();
  });
  if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    throw SettingsFileChanged{};  // another program made the file meanwhile
  }
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
  // The rename is made durable with the file's own record.
  Calls().FlushFileBuffers(held);
}

// Writes the verified bytes over the file through its own path. Only the opening waits out another
// program: once the file itself is written, a failure is no other program's change, and trying
// again would take the tool's own half-write for one. The old bytes are written back instead (a
// file that did not exist is removed), and the failure says whether the file may be damaged.
void ProfileSettingsFile::WriteInPlace(const std::string& made) {
  Handle file;
  const DWORD opened = waits_.Retry(plan_.target, [&] {
    if (!Unchanged()) {
      throw SettingsFileChanged{};
    }
    file = OpenToWriteOver(plan_.target, bytes_.has_value());
    return file.valid() ? ERROR_SUCCESS : GetLastError();
  });
  if (!bytes_ && (opened == ERROR_ALREADY_EXISTS || opened == ERROR_FILE_EXISTS)) {
    throw SettingsFileChanged{};
  }
  if (opened != ERROR_SUCCESS) {
    ThrowSystemFailure(opened);
  }
  const DWORD error = WriteOver(file.get(), made);
  if (error == ERROR_SUCCESS) {
    return;
  }
  bool restored = false;
  if (bytes_) {
    restored = WriteOver(file.get(), *bytes_) == ERROR_SUCCESS;
  } else {
    file = Handle();
    restored = Calls().DeleteFileW(plan_.target.c_str());
  }
  throw SettingsFileError{{FailureKind::System, error, {}, bytes_ && !restored}};
}
