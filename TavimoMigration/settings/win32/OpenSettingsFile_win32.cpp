#include <optional>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/FinalPath_win32.h"
#include "settings/win32/ProfileSettingsFile_win32.h"
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/ToolTurn_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"
#include "text/ByteOrderMark.h"
#include "text/DecimalText.h"
#include "text/win32/WideText_win32.h"

namespace {

// The profile routines read and write the file through the system's ANSI code page unless it is
// UTF-16 LE with its byte-order mark, and the file's Japanese text is in code page 932: under
// another one, every kana and kanji would be read and written as "?" without an error. They
// understand no other byte-order mark: one of UTF-8 would be glued to the first line, and a
// UTF-16 BE file would be read as empty and written in the ANSI code page.
void CheckEncoding(const std::optional<std::string>& bytes) {
  constexpr UINT kJapaneseCodePage = 932;
  if (bytes && bytes->starts_with(kUtf8Mark)) {
    throw SettingsFileError{{FailureKind::Utf8ByteOrderMark}};
  }
  if (bytes && bytes->starts_with(kUtf16BeMark)) {
    throw SettingsFileError{{FailureKind::Utf16BeByteOrderMark}};
  }
  const UINT codePage = Calls().GetACP();
  if (!(bytes && bytes->starts_with(kUtf16LeMark)) && codePage != kJapaneseCodePage) {
    throw SettingsFileError{{FailureKind::CodePageNotJapanese, codePage, DecimalText(codePage)}};
  }
}

// Makes the operation's copy: leftovers of a stopped run are removed first (the turn, taken
// before, makes sure no running copy of the tool uses them), unless the settings file is missing,
// when one beside it may hold the only copy of its content: the user is asked to look at it.
// Copies in the temporary folder never do, and are simply replaced.
void MakeCopy(const SavePlan& plan, const std::optional<std::string>& bytes, bool encrypted,
              RefusalWaits& waits) {
  for (const std::wstring* leftover : {&plan.copy, &plan.replacement}) {
    if (!bytes && plan.method == SaveMethod::Replace &&
        Calls().GetFileAttributesW(leftover->c_str()) != INVALID_FILE_ATTRIBUTES) {
      throw SettingsFileError{{FailureKind::LeftoverWithoutFile, 0, FromWide(*leftover)}};
    }
    RemoveLeftover(*leftover, waits);
  }
  MakeNewFileWaiting(plan.copy, bytes.value_or(""), encrypted, waits);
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
  SavePlan plan = FindSavePlan(path);
  if (plan.refused) {
    throw SettingsFileError{{*plan.refused}};
  }
  if (plan.copy.size() > kLongestProfilePath) {
    // The temporary folder's: the path named is the one to shorten.
    throw SettingsFileError{{FailureKind::PathTooLong, 0, FromWide(plan.copy)}};
  }
  if (plan.source != plan.target) {
    // The VirtualStore copy is missing, and so may be its folder, where the turn is taken.
    MakeFolders(FolderOf(plan.target));
  }
  // Nothing but the plan's reads before the turn: the file is read, and copied, in it.
  std::vector<Handle> turns;
  turns.push_back(TakeTurn(plan));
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
    // In place from here on: the copies, in the temporary folder, have their own turn there.
    turns.push_back(TakeTurn(plan));
    MakeCopy(plan, bytes, encrypted, waits);
  }
  return std::make_unique<ProfileSettingsFile>(std::move(turns), std::move(plan), std::move(bytes),
                                               encrypted, waits);
}

// Under virtualization, the copy Windows reads and writes in its place: the one to back up.
std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(FindSavePlan(path).shown);
}
