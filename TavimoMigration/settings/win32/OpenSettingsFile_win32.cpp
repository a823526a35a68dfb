#include <optional>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/FinalPath_win32.h"
#include "settings/win32/ProfileSettingsFile_win32.h"
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/SystemCodes_win32.h"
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

// An in-place save stopped while it wrote over the file left the whole version it wrote (kept):
// the file may be anything from the old version to that one. Where the file is that version, the
// save was done and only its removal was missed: it is removed. Otherwise (the old version too,
// which is not kept) the operation is refused, naming the kept file, and nothing is removed: the
// user restores the file from a backup or from it. The tool does not restore it itself: that
// would be another write over the file in place, over whatever the file has become since (the
// utility's own saves, a backup the user put back).
void CheckStoppedSave(const SavePlan& plan, const std::optional<std::string>& bytes,
                      RefusalWaits& waits) {
  // A path longer than the routines open is never kept (an in-place save's copy, longer still,
  // is refused first), so it is not looked for: Windows may answer 206 for it, not "missing".
  if (plan.kept.size() > kLongestProfilePath ||
      (Calls().GetFileAttributesW(plan.kept.c_str()) == INVALID_FILE_ATTRIBUTES &&
       IsMissingCode(GetLastError()))) {
    return;
  }
  bool saved = false;
  try {
    const std::optional<std::string> kept = ReadWholeFile(plan.kept);
    if (!kept) {
      return;
    }
    saved = bytes && *bytes == *kept;
  } catch (const SettingsFileError&) {
    // Unreadable: whether the save was done cannot be told.
  }
  if (!saved) {
    throw SettingsFileError{{FailureKind::InterruptedSave, 0, FromWide(plan.kept), true}};
  }
  RemoveLeftover(plan.kept, waits);
}

// Makes the operation's copy: leftovers of a stopped run are removed first (the turn, taken
// before, makes sure no running copy of the tool uses them), unless the settings file is missing,
// when one beside it may hold the only copy of its content: the user is asked to look at it. Copies
// in the temporary folder never do (a stopped in-place save's version is kept apart, and checked
// first), and are simply replaced. Returns the system's code for the copy itself (0 when made),
// which the caller decides on; fails the operation on any other failure.
DWORD MakeCopy(const SavePlan& plan, const std::optional<std::string>& bytes, bool encrypted,
               RefusalWaits& waits) {
  CheckStoppedSave(plan, bytes, waits);
  for (const std::wstring* leftover : {&plan.copy, &plan.replacement}) {
    if (!bytes && plan.method == SaveMethod::Replace &&
        Calls().GetFileAttributesW(leftover->c_str()) != INVALID_FILE_ATTRIBUTES) {
      throw SettingsFileError{{FailureKind::LeftoverWithoutFile, 0, FromWide(*leftover)}};
    }
    RemoveLeftover(*leftover, waits);
  }
  return waits.Retry(plan.copy,
                     [&] { return MakeNewFile(plan.copy, bytes.value_or(""), encrypted); });
}

// The plan for the file at path, refused before anything is read or written where it must be.
SavePlan AcceptedPlan(const std::wstring& path, NewFileBeside newFile) {
  SavePlan plan = FindSavePlan(path, newFile);
  if (plan.refused) {
    throw SettingsFileError{{*plan.refused}};
  }
  if (plan.copy.size() > kLongestProfilePath) {
    // The temporary folder's: the path named is the one to shorten.
    throw SettingsFileError{{FailureKind::PathTooLong, 0, FromWide(plan.copy)}};
  }
  return plan;
}

// Whether the file's rules (or its folder's) let this process replace it, which a rename over it
// needs: a file users may write but not delete is saved in place. Asked by trying, since a share
// judges by its own rules; never for a file Windows may virtualize, where asking for the right
// itself could make the VirtualStore copy.
bool MayBeReplaced(const SavePlan& plan) {
  if (plan.mayBeRedirected) {
    return true;
  }
  const Handle file(Calls().OpenToReplace(plan.target.c_str()));
  return file.valid() || !IsAccessDeniedCode(GetLastError());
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
  SavePlan plan = AcceptedPlan(path, NewFileBeside::NotMade);
  if (plan.source != plan.target) {
    // The VirtualStore copy is missing, and so may be its folder, where the turn is taken.
    MakeFolders(FolderOf(plan.target));
  }
  // Nothing but the plan's reads before the turn: the file is read, and copied, in it. Where the
  // folder's access rules refuse the lock beside the file, which only the attempt tells on a
  // network share, they refuse the copy too: the save is made in place.
  std::vector<Handle> turns;
  DWORD taken = TakeTurn(plan, turns);
  if (plan.method == SaveMethod::Replace && IsAccessDeniedCode(taken)) {
    plan = AcceptedPlan(path, NewFileBeside::Refused);
    taken = TakeTurn(plan, turns);
  }
  if (taken != ERROR_SUCCESS) {
    ThrowSystemFailure(taken);
  }
  std::optional<std::string> bytes = ReadWholeFile(plan.source);
  CheckEncoding(bytes);
  const DWORD attributes = bytes ? Calls().GetFileAttributesW(plan.source.c_str()) : 0;
  const bool encrypted =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ENCRYPTED);
  RefusalWaits waits;
  DWORD made = plan.method == SaveMethod::Replace && bytes && !MayBeReplaced(plan)
                   ? ERROR_ACCESS_DENIED
                   : MakeCopy(plan, bytes, encrypted, waits);
  // Where no copy can be made beside the file (Windows made it elsewhere, or the folder's access
  // rules refused it), or the file may not be replaced, the save is made in place.
  const bool redirected = made == ERROR_SUCCESS && plan.mayBeRedirected && !MadeWhereAsked(plan);
  const bool refused = plan.method == SaveMethod::Replace && IsAccessDeniedCode(made);
  if (redirected) {
    RemoveLeftover(plan.copy, waits);
  }
  if (redirected || refused) {
    plan = AcceptedPlan(path, redirected ? NewFileBeside::Redirected : NewFileBeside::Refused);
    // In place from here on: the copies, in the temporary folder, have their own turn there.
    taken = TakeTurn(plan, turns);
    made = taken != ERROR_SUCCESS ? taken : MakeCopy(plan, bytes, encrypted, waits);
  }
  if (made != ERROR_SUCCESS) {
    ThrowSystemFailure(made);
  }
  return std::make_unique<ProfileSettingsFile>(std::move(turns), std::move(plan), std::move(bytes),
                                               encrypted, waits);
}

// Under virtualization, the copy Windows reads and writes in its place: the one to back up.
std::u16string DisplayedPath(const NativePath& path) {
  return FromWide(FindSavePlan(path).shown);
}
