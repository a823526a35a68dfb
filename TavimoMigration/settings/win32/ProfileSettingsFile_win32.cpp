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
  // Known before the hold, which asks for the right to give access rules only where it must.
  const std::optional<AccessRules> rules = Replacing() ? RulesToCarry(plan_.target) : std::nullopt;
  Handle held;
  const DWORD error = waits_.Retry(plan_.replacement, [&] {
    held = HoldFile(plan_.replacement, rules && rules->own);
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
    Replace(held.get(), rules);
  } else {
    WriteInPlace(held, *made);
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

// The save replaces a file that exists (and is the one read), whose metadata the new file takes.
bool ProfileSettingsFile::Replacing() const {
  return plan_.method == SaveMethod::Replace && plan_.source == plan_.target && bytes_;
}

// Whether the file the operation started from is still as it was read, its bytes and its presence
// (and, while the VirtualStore copy is missing, that copy's absence).
bool ProfileSettingsFile::Unchanged() {
  return Reading(waits_, plan_.source, [&] { return ReadWholeFile(plan_.source); }) == bytes_ &&
         (plan_.source == plan_.target ||
          Calls().GetFileAttributesW(plan_.target.c_str()) == INVALID_FILE_ATTRIBUTES);
}

// Whether the file the operation started from is still the one whose stamp was taken before its
// bytes were checked, without reading it (and the missing VirtualStore copy still missing).
bool ProfileSettingsFile::StillAsChecked(const std::optional<FileStamp>& stamp) {
  return StampOf(plan_.source) == stamp &&
         (plan_.source == plan_.target ||
          Calls().GetFileAttributesW(plan_.target.c_str()) == INVALID_FILE_ATTRIBUTES);
}

// Replaces the file at once by the held one, with what the old one had. The file's bytes are read
// once, last before the rename; a wait for the rename looks for another program's change by the
// file's stamp, taken before that read, so that a large file or a slow share is not read again at
// every try.
void ProfileSettingsFile::Replace(HANDLE held, const std::optional<AccessRules>& rules) {
  const std::optional<FileStamp> stamp = StampOf(plan_.source);
  if (stamp.has_value() != bytes_.has_value()) {
    throw SettingsFileChanged{};  // what the file had is nobody's now, or another file's
  }
  const bool replacing = Replacing();
  if (replacing) {
    CarryMetadata(plan_.target, held, rules);
  }
  if (!Calls().FlushFileBuffers(held)) {
    ThrowSystemFailure(GetLastError());
  }
  if (!Unchanged()) {
    throw SettingsFileChanged{};
  }
  const DWORD error = waits_.Retry(
      plan_.target,
      [&] {
        if (!StillAsChecked(stamp)) {
          throw SettingsFileChanged{};
        }
        return RenameOver(held, plan_.target, replacing);
      },
      Denial::RenameOver);
  if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    throw SettingsFileChanged{};  // another program made the file meanwhile
  }
  if (error != ERROR_SUCCESS) {
    ThrowWriteRefused(plan_.target, error);
  }
  // The rename is made durable with the file's own record.
  Calls().FlushFileBuffers(held);
}

// Writes the verified bytes over the file through its own path. Only the opening waits out another
// program: once the file itself is written, a failure is no other program's change, and trying
// again would take the tool's own half-write for one. The old bytes are written back instead (a
// file that did not exist is removed), and the failure says whether the file may be damaged.
// Before the first byte, the held copy is renamed to the plan's kept version and made durable: a
// stop before the file is whole again (the new version, or the old one written back) leaves it,
// and the next run goes on only over a file that is that version (OpenSettingsFile_win32.cpp).
void ProfileSettingsFile::WriteInPlace(Handle& held, const std::string& made) {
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
    ThrowWriteRefused(plan_.target, opened);
  }
  if (const DWORD kept = RenameOver(held.get(), plan_.kept, false); kept != ERROR_SUCCESS) {
    ThrowSystemFailure(kept);
  }
  DWORD error = Calls().FlushFileBuffers(held.get()) ? ERROR_SUCCESS : GetLastError();
  bool whole = true;  // the file is the old version or the new one
  if (error == ERROR_SUCCESS) {
    error = WriteOver(file.get(), made);
    if (error != ERROR_SUCCESS && bytes_) {
      whole = WriteOver(file.get(), *bytes_) == ERROR_SUCCESS;
    } else if (error != ERROR_SUCCESS) {
      file = Handle();
      whole = Calls().DeleteFileW(plan_.target.c_str());
    }
  }
  if (whole) {
    held = Handle();  // closed, so that it can be removed
    Discard(plan_.kept);
  }
  if (error != ERROR_SUCCESS) {
    throw SettingsFileError{{FailureKind::System, error, {}, bytes_ && !whole}};
  }
}
