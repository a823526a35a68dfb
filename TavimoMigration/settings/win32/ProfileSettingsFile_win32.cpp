#include <optional>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/win32/ProfileString_win32.h"
#include "settings/win32/SettingsDisk_win32.h"
#include "settings/win32/VirtualStore_win32.h"
#include "text/DecimalText.h"
#include "text/win32/WideText_win32.h"

namespace {

// Copies of the tool take turns on the settings file, each operation from its opening to its
// end, so that none uses or removes another's new file.
class ToolTurn {
 public:
  ToolTurn() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\TavimoMigration.SettingsFile")) {
    if (!mutex_) {
      ThrowSystemFailure(GetLastError());
    }
    // Abandoned by a copy that was stopped: the turn is this one's all the same.
    WaitForSingleObject(mutex_, INFINITE);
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

// One operation on the settings file. Its bytes are read once and written to a new file, which
// the profile routines read and write; Save puts that file in the settings file's place at once
// (or, where no new file can be made beside it, writes its bytes over the file). Until then the
// settings file is untouched, and a failure or a stop leaves it as it was.
class ProfileSettingsFile final : public SettingsFile {
 public:
  ProfileSettingsFile(std::unique_ptr<ToolTurn> turn, SavePlan plan,
                      std::optional<std::string> bytes)
      : turn_(std::move(turn)), plan_(std::move(plan)), bytes_(std::move(bytes)) {}

  ProfileSettingsFile(const ProfileSettingsFile&) = delete;
  ProfileSettingsFile& operator=(const ProfileSettingsFile&) = delete;

  // Removes the new file unless it was saved: the settings file stays as it was.
  ~ProfileSettingsFile() override {
    if (state_ == State::Made) {
      DeleteFileW(plan_.newFile.c_str());
    }
  }

  // Answered from the new file, which holds the file as it was opened until Save. A value that
  // may have been cut, or a read that could not read the file, fails the operation.
  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    return ReadingAgainWhileHeld(plan_.newFile, [&] {
      return FromWide(ReadProfileString(GetPrivateProfileStringW, TerminatedWide(section),
                                        TerminatedWide(key), plan_.newFile));
    });
  }

  // Held until Save, so that the reads answer from the file as it was opened.
  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    writes_.push_back({TerminatedWide(section), TerminatedWide(key), TerminatedWide(value)});
  }

  // The writes go to the new file, one by one, as the routines make them. (The cache flush that
  // three null arguments ask for reports failure on some platforms even when nothing is pending,
  // so it is not relied on: the new file is flushed through a handle of its own.)
  void Save() override {
    for (const PendingWrite& write : writes_) {
      CallingAgainWhileHeld(plan_.newFile, [&] {
        return WritePrivateProfileStringW(write.section.c_str(), write.key.c_str(),
                                          write.value.c_str(), plan_.newFile.c_str())
                   ? ERROR_SUCCESS
                   : GetLastError();
      });
    }
    writes_.clear();
    if (plan_.method == SaveMethod::Replace) {
      Replace();
    } else {
      WriteInPlace();
    }
  }

 private:
  struct PendingWrite {
    std::wstring section;
    std::wstring key;
    std::wstring value;
  };

  // The new file's life: made when the operation opens the file; then renamed over it, or
  // removed.
  enum class State { Made, Renamed };

  // read(), made again while another program holds path for a moment.
  template <typename ReadCall>
  auto ReadingAgainWhileHeld(const std::wstring& path, ReadCall read) -> decltype(read()) {
    for (;;) {
      try {
        return read();
      } catch (const SettingsFileError& error) {
        if (error.failure.kind != FailureKind::FileUnreadable ||
            !waits_.WaitOut(error.failure.code, path)) {
          throw;
        }
      }
    }
  }

  // call() (which gives the system's code, ERROR_SUCCESS when done), made again while another
  // program holds path for a moment; any other failure is thrown with its code.
  template <typename Call>
  void CallingAgainWhileHeld(const std::wstring& path, Call call) {
    for (DWORD error; (error = call()) != ERROR_SUCCESS;) {
      if (!waits_.WaitOut(error, path)) {
        ThrowSystemFailure(error);
      }
    }
  }

  // Whether the file the operation started from is still as it was read, its bytes and its
  // presence (and, while the VirtualStore copy is missing, that copy's absence). A file that
  // another program holds for a moment is read again.
  bool Unchanged() {
    return ReadingAgainWhileHeld(plan_.source, [&] {
      return ReadWholeFile(plan_.source) == bytes_ &&
             (plan_.source == plan_.target ||
              GetFileAttributesW(plan_.target.c_str()) == INVALID_FILE_ATTRIBUTES);
    });
  }

  // Replaces the file at once by the new one, with what the old one had.
  void Replace() {
    CallingAgainWhileHeld(plan_.newFile, [&] { return FlushFile(plan_.newFile); });
    const bool replacing = plan_.source == plan_.target && bytes_;
    if (replacing) {
      // A read-only file is not replaced, although its folder would allow it.
      const DWORD attributes = GetFileAttributesW(plan_.target.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw SettingsFileChanged{};  // another program removed it
      }
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        ThrowSystemFailure(ERROR_ACCESS_DENIED);
      }
      CarryMetadata(plan_.target, plan_.newFile);
    }
    for (;;) {
      if (!Unchanged()) {
        throw SettingsFileChanged{};
      }
      const DWORD error = RenameFile(plan_.newFile, plan_.target, replacing);
      if (error == ERROR_SUCCESS) {
        state_ = State::Renamed;
        return;
      }
      if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        throw SettingsFileChanged{};  // another program made the file meanwhile
      }
      if (!waits_.WaitOut(error, plan_.target)) {
        ThrowSystemFailure(error);
      }
    }
  }

  // Writes the new file's bytes over the file through its own path, once.
  void WriteInPlace() {
    const std::optional<std::string> saved = ReadWholeFile(plan_.newFile);
    for (;;) {
      if (!Unchanged()) {
        throw SettingsFileChanged{};
      }
      const DWORD error = WriteOver(plan_.target, saved.value_or(""), bytes_.has_value());
      if (error == ERROR_SUCCESS) {
        return;  // the new file, in the temporary folder, is removed
      }
      if (!bytes_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        throw SettingsFileChanged{};
      }
      if (!waits_.WaitOut(error, plan_.target)) {
        ThrowSystemFailure(error);
      }
    }
  }

  std::unique_ptr<ToolTurn> turn_;
  SavePlan plan_;
  std::optional<std::string> bytes_;  // the file as it was opened; nothing when it did not exist
  State state_ = State::Made;
  std::vector<PendingWrite> writes_;
  RefusalWaits waits_;
};

// Makes the operation's new file: a leftover of a stopped run is removed first (the turn makes
// sure no running copy uses it), unless the settings file is missing, when it may hold the only
// copy of its content: the user is asked to look at it.
void MakeOperationsFile(const SavePlan& plan, const std::optional<std::string>& bytes) {
  if (plan.source != plan.target) {
    // The VirtualStore copy is missing, and so may be its folder.
    MakeFolders(plan.target.substr(0, plan.target.find_last_of(L'\\') + 1));
  }
  if (bytes) {
    DeleteFileW(plan.newFile.c_str());
  } else if (GetFileAttributesW(plan.newFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
    throw SettingsFileError{{FailureKind::LeftoverWithoutFile}};
  }
  MakeNewFile(plan.newFile, bytes.value_or(""));
}

// Where Windows silently made the new file elsewhere (a folder it protects, when the process is
// virtualized), the file's folder cannot take a new file: the save is made in place.
bool MadeWhereAsked(const SavePlan& plan) {
  const std::wstring made = FinalPathOf(plan.newFile);
  const std::wstring folder = plan.target.substr(0, plan.target.find_last_of(L'\\') + 1);
  return made.size() > folder.size() &&
         CompareStringOrdinal(made.data(), static_cast<int>(folder.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL &&
         made.find(L'\\', folder.size()) == std::wstring::npos;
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
  if (plan.newFile.size() > kLongestProfilePath) {
    throw SettingsFileError{{FailureKind::PathTooLong}};  // the temporary folder's
  }
  std::optional<std::string> bytes = ReadWholeFile(plan.source);
  CheckEncoding(bytes);
  MakeOperationsFile(plan, bytes);
  bool madeWhereAsked = true;
  try {
    madeWhereAsked = plan.method != SaveMethod::Replace || MadeWhereAsked(plan);
  } catch (const SettingsFileError&) {
    DeleteFileW(plan.newFile.c_str());
    throw;
  }
  if (!madeWhereAsked) {
    DeleteFileW(plan.newFile.c_str());
    plan = FindSavePlan(path, true);
    MakeOperationsFile(plan, bytes);
  }
  return std::make_unique<ProfileSettingsFile>(std::move(turn), std::move(plan), std::move(bytes));
}

// Under virtualization, the copy Windows reads and writes in its place: the one to back up.
std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(FindSavePlan(path).shown);
}
