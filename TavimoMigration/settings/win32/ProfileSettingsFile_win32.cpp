#include <optional>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/win32/ProfileString_win32.h"
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/SettingsDisk_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"
#include "text/DecimalText.h"
#include "text/win32/WideText_win32.h"

namespace {

// Copies of the tool take turns on the settings file, each operation from its opening to its
// end, so that none uses or removes another's copies: in the Global\ namespace, so that runs in
// other logon sessions (another user, a remote desktop) take turns too.
class ToolTurn {
 public:
  ToolTurn() : mutex_(Calls().CreateMutexW(L"Global\\TavimoMigration.SettingsFile")) {
    if (!mutex_) {
      ThrowSystemFailure(GetLastError());
    }
    // Abandoned by a copy that was stopped: the turn is this one's all the same.
    if (Calls().WaitForSingleObject(mutex_) == WAIT_FAILED) {
      const DWORD error = GetLastError();
      CloseHandle(mutex_);
      ThrowSystemFailure(error);
    }
  }
  ToolTurn(const ToolTurn&) = delete;
  ToolTurn& operator=(const ToolTurn&) = delete;
  ~ToolTurn() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// The profile routines read and write the file through the system's ANSI code page unless it is
// UTF-16 LE with its byte-order mark, and the file's Japanese text is in code page 932: under
// another one, every kana and kanji would be read and written as "?" without an error. They
// understand no other byte-order mark: one of UTF-8 would be glued to the first line, and a
// UTF-16 BE file would be read as empty and written in the ANSI code page.
void CheckEncoding(const std::optional<std::string>& bytes) {
  constexpr UINT kJapaneseCodePage = 932;
  if (bytes && bytes->starts_with("\xEF\xBB\xBF")) {
    throw SettingsFileError{{FailureKind::Utf8ByteOrderMark}};
  }
  if (bytes && bytes->starts_with("\xFE\xFF")) {
    throw SettingsFileError{{FailureKind::Utf16BeByteOrderMark}};
  }
  const UINT codePage = GetACP();
  if (!(bytes && bytes->starts_with("\xFF\xFE")) && codePage != kJapaneseCodePage) {
    throw SettingsFileError{{FailureKind::CodePageNotJapanese, codePage, DecimalText(codePage)}};
  }
}

[[noreturn]] void ThrowTemporaryFileChanged() {
  throw SettingsFileError{{FailureKind::TemporaryFileChanged}};
}

// A new file at path holding bytes, made again while another program holds the name for a moment
// (a file pending deletion among them).
void Make(const std::wstring& path, std::string_view bytes, bool encrypted, RefusalWaits& waits) {
  const DWORD error = waits.Retry(path, [&] { return MakeNewFile(path, bytes, encrypted); });
  if (error != ERROR_SUCCESS) {
    ThrowSystemFailure(error);
  }
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One operation on the settings file. Its bytes are read once and written to the operation's
// copy, which the profile routines read. Save makes the writes on that copy and, from the same
// bytes, on a second one; the second is held so that no other program may change, remove or
// rename it, and is put in the settings file's place (or, where no new file can be made beside
// it, its bytes are written over the file) only if its bytes are the first's. Until then the
// settings file is untouched, and a failure or a stop leaves it as it was.
class ProfileSettingsFile final : public SettingsFile {
 public:
  ProfileSettingsFile(std::unique_ptr<ToolTurn> turn, SavePlan plan,
                      std::optional<std::string> bytes, bool encrypted, RefusalWaits waits)
      : turn_(std::move(turn)),
        plan_(std::move(plan)),
        bytes_(std::move(bytes)),
        encrypted_(encrypted),
        waits_(waits) {}

  ProfileSettingsFile(const ProfileSettingsFile&) = delete;
  ProfileSettingsFile& operator=(const ProfileSettingsFile&) = delete;

  // Removes the copies (the second, unless it was renamed): the settings file stays as it was.
  ~ProfileSettingsFile() override {
    Discard(plan_.copy);
    Discard(plan_.replacement);
  }

  // Answered from the copy, which holds the file as it was opened until Save. A value that may
  // have been cut, or a read that could not read the file, fails the operation; so does an empty
  // answer from a copy that is gone (the routines read a missing file as empty).
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    const std::wstring value = Reading(plan_.copy, [&] {
      return ReadProfileString(Calls().GetPrivateProfileStringW, TerminatedWide(section),
                               TerminatedWide(key), plan_.copy);
    });
    if (value.empty() &&
        Calls().GetFileAttributesW(plan_.copy.c_str()) == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (IsMissing(error)) {
        ThrowTemporaryFileChanged();
      }
      ThrowSystemFailure(error);
    }
    return FromWide(value);
  }

  // Held until Save, so that the reads answer from the file as it was opened.
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    writes_.push_back({TerminatedWide(section), TerminatedWide(key), TerminatedWide(value)});
  }

  // The writes go to both copies, one by one, as the routines make them. (The cache flush that
  // three null arguments ask for reports failure on some platforms even when nothing is pending,
  // so it is not relied on: the file put in place is flushed through its own handle.)
  void Save() override {
    MakeWrites(plan_.copy);
    const std::optional<std::string> made =
        Reading(plan_.copy, [&] { return ReadWholeFile(plan_.copy); });
    if (!made) {
      ThrowTemporaryFileChanged();
    }
    Make(plan_.replacement, bytes_.value_or(""), encrypted_, waits_);
    MakeWrites(plan_.replacement);
    Handle held;
    const DWORD error = waits_.Retry(plan_.replacement, [&] {
      held = HoldFile(plan_.replacement);
      return held.valid() ? ERROR_SUCCESS : GetLastError();
    });
    if (IsMissing(error)) {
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

 private:
  struct PendingWrite {
    std::wstring section;
    std::wstring key;
    std::wstring value;
  };

  // Removes a copy the operation made. One that cannot be removed now is removed, or named, by
  // the next run: the operation's outcome stands.
  void Discard(const std::wstring& made) {
    try {
      RemoveLeftover(made, waits_);
    } catch (const SettingsFileError&) {
    }
  }

  // read(), which throws FileUnreadable when the file cannot be read, made again while another
  // program holds path for a moment.
  template <typename ReadCall>
  auto Reading(const std::wstring& path, ReadCall read) -> decltype(read()) {
    decltype(read()) result{};
    const DWORD error = waits_.Retry(path, [&] {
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

  void MakeWrites(const std::wstring& path) {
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

  // Whether the file the operation started from is still as it was read, its bytes and its
  // presence (and, while the VirtualStore copy is missing, that copy's absence).
  bool Unchanged() {
    return Reading(plan_.source, [&] { return ReadWholeFile(plan_.source); }) == bytes_ &&
           (plan_.source == plan_.target ||
            Calls().GetFileAttributesW(plan_.target.c_str()) == INVALID_FILE_ATTRIBUTES);
  }

  // Replaces the file at once by the held one, with what the old one had.
  void Replace(HANDLE held) {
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

  // Writes the verified bytes over the file through its own path, once.
  void WriteInPlace(const std::string& made) {
    bool started = false;
    const DWORD error = waits_.Retry(plan_.target, [&] {
      if (!Unchanged()) {
        throw SettingsFileChanged{};
      }
      return WriteOver(plan_.target, made, bytes_.has_value(), started);
    });
    if (!bytes_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      throw SettingsFileChanged{};
    }
    if (error != ERROR_SUCCESS) {
      throw SettingsFileError{{FailureKind::System, error, {}, started && bytes_.has_value()}};
    }
  }

  std::unique_ptr<ToolTurn> turn_;
  SavePlan plan_;
  std::optional<std::string> bytes_;  // the file as it was opened; nothing when it did not exist
  bool encrypted_;                    // the file is encrypted: so are its copies
  std::vector<PendingWrite> writes_;
  RefusalWaits waits_;
};

// Makes the operation's copy: leftovers of a stopped run are removed first (the turn makes sure
// no running copy of the tool uses them), unless the settings file is missing, when one beside it
// may hold the only copy of its content: the user is asked to look at it. Copies in the
// temporary folder never do, and are simply replaced.
void MakeCopy(const SavePlan& plan, const std::optional<std::string>& bytes, bool encrypted,
              RefusalWaits& waits) {
  if (plan.source != plan.target) {
    // The VirtualStore copy is missing, and so may be its folder.
    MakeFolders(FolderOf(plan.target));
  }
  for (const std::wstring* leftover : {&plan.copy, &plan.replacement}) {
    if (!bytes && plan.method == SaveMethod::Replace &&
        Calls().GetFileAttributesW(leftover->c_str()) != INVALID_FILE_ATTRIBUTES) {
      throw SettingsFileError{{FailureKind::LeftoverWithoutFile, 0, FromWide(*leftover)}};
    }
    RemoveLeftover(*leftover, waits);
  }
  Make(plan.copy, bytes.value_or(""), encrypted, waits);
}

// Whether Windows made the copy in the target's folder: a virtualized process's new file in a
// folder Windows protects may be made in the VirtualStore instead. A path that cannot be found out
// is taken as redirected: the save in place goes where Windows sends it either way.
bool MadeWhereAsked(const SavePlan& plan) {
  const std::optional<std::wstring> made = FinalPathOf(plan.copy);
  return made && SameName(FolderOf(*made), FolderOf(plan.target));
}

}  // namespace

// The profile routines the utility itself uses. They cannot open a full path of MAX_PATH
// characters or more (reads then give the empty text and writes fail): such a path is refused
// before anything is read or written, as is a file they would misread.
std::unique_ptr<SettingsFile> OpenSettingsFile(const NativePath& path) {
  if (path.size() > kLongestProfilePath) {
    throw SettingsFileError{{FailureKind::PathTooLong}};
  }
  auto turn = std::make_unique<ToolTurn>();
  SavePlan plan = FindSavePlan(path);
  if (plan.refused) {
    throw SettingsFileError{{*plan.refused}};
  }
  if (plan.copy.size() > kLongestProfilePath) {
    // The temporary folder's: the path named is the one to shorten.
    throw SettingsFileError{{FailureKind::PathTooLong, 0, FromWide(plan.copy)}};
  }
  std::optional<std::string> bytes = ReadWholeFile(plan.source);
  CheckEncoding(bytes);
  const DWORD attributes = bytes ? Calls().GetFileAttributesW(plan.source.c_str()) : 0;
  const bool encrypted =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ENCRYPTED);
  RefusalWaits waits;
  MakeCopy(plan, bytes, encrypted, waits);
  if (plan.mayBeRedirected && !MadeWhereAsked(plan)) {
    RemoveLeftover(plan.copy, waits);
    plan = FindSavePlan(path, true);
    MakeCopy(plan, bytes, encrypted, waits);
  }
  return std::make_unique<ProfileSettingsFile>(std::move(turn), std::move(plan), std::move(bytes),
                                               encrypted, waits);
}

// Under virtualization, the copy Windows reads and writes in its place: the one to back up.
std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(FindSavePlan(path).shown);
}
