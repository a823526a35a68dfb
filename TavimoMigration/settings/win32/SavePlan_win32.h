#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "settings/SettingsFailure.h"

// Where an operation saves the settings file: FindSavePlan finds out what it must about the file,
// its folder and the process, and the pure PlanSave decides, so that what Wine cannot show (UAC
// virtualization, elevation, access rules) is decided in a table of cases.

// The operation's copy is the settings file's name and this: the profile routines read it and make
// the operation's writes on it. A leftover of a stopped run says what it is.
inline constexpr std::wstring_view kCopySuffix = L".TavimoMigration.tmp";
// The operation's second copy, made at the save from the same bytes with the same writes: its
// bytes must be the copy's, and it is the file renamed over the settings file.
inline constexpr std::wstring_view kReplacementSuffix = L".TavimoMigration.new";

enum class SaveMethod {
  // The replacement beside the file it replaces, renamed over it at Save: all or nothing.
  Replace,
  // The new bytes written over the file through its own path (Windows redirecting the writes
  // as it does the profile routines'), where no new file can be made beside it.
  InPlace,
};

// What FindSavePlan found out.
struct SaveSituation {
  std::wstring file{};  // the settings file beside the executable, in its long form
  // The file really read and written when file is a symbolic link: its final target.
  std::optional<std::wstring> linkTarget{};
  bool brokenLink = false;  // file is a link whose target does not exist
  // The process runs virtualized (a standard user's 32-bit process without a manifest's level).
  bool virtualized = false;
  bool elevated = false;  // runs with an administrator's rights: Windows virtualizes nothing
  // How it got them: TokenElevationTypeFull only through UAC's prompt (its consent, or another
  // administrator's password), while the utility started from the desktop is virtualized;
  // TokenElevationTypeDefault where UAC is off, and nothing is virtualized for anyone.
  TOKEN_ELEVATION_TYPE elevationType = TokenElevationTypeDefault;
  // The VirtualStore copy of file that the utility would read, when file lies in a folder Windows
  // virtualizes: this process's user's, or for a run elevated through UAC, the desktop's user's.
  std::optional<std::wstring> virtualStoreCopy{};
  bool copyExists = false;  // that copy exists
  // Whether the desktop's user has that copy could not be found out (elevated through UAC).
  bool copyUnknown = false;
  // The utility is set to run as administrator: it reads and writes file itself, never the copy.
  bool utilityElevated = false;
  bool fileExists = false;
  bool readOnly = false;  // the file really written has the read-only attribute
  // What the access check says of the process's token under the file's and the folder's rules.
  // It tells only what Windows would virtualize (a virtualized process, a folder it protects):
  // elsewhere the save is tried and the system's answer taken, since a network share judges by
  // its own rules and accounts, which the local token cannot be checked against.
  bool mayWriteFile = false;  // the access rules of the file really written let the process write
  // The folder's (and the file's) access rules let the process create a file beside it and
  // rename that over it.
  bool mayReplaceInFolder = false;
  // Windows made the operation's copy somewhere else than where it was asked for (checked only
  // for a virtualized process in a folder Windows virtualizes): the folder cannot take it.
  bool newFileRedirected = false;
  // Making the operation's copy beside the file was refused (access denied): the folder's rules
  // do not let the process make a new file there.
  bool newFileRefused = false;
  // Users other than the administrators may change which files file's folder holds (checked only
  // where an elevated run would follow a link).
  bool folderOpenToOthers = false;
};

struct SavePlan {
  // Set when the operation is refused before anything is read or written.
  std::optional<FailureKind> refused;
  // The file Windows reads and writes for this process, which the user must be told of: the
  // VirtualStore copy once it exists or once the first write would make it, the file otherwise.
  std::wstring shown;
  SaveMethod method = SaveMethod::Replace;
  std::wstring source;       // whose bytes the operation starts from
  std::wstring target;       // the file replaced (Replace) or written over (InPlace) at Save
  std::wstring copy;         // the operation's copy: beside target, or in the temporary folder
  std::wstring replacement;  // the second copy, beside the first
  // The copy is made beside a file in a folder that Windows virtualizes for this process: where
  // Windows really made it must be checked (FindSavePlan again with newFileRedirected when not
  // in the file's folder).
  bool mayBeRedirected = false;
  // Where an in-place save keeps the second copy, the whole version it writes, while it writes
  // over the file, and where a run stopped meanwhile leaves it: in the temporary folder, the name
  // of the file written, a number made from its path and ".ini" (Tavimo.ini.0123ABCD.ini), so that
  // only runs that write the same file look at it, whatever their plan. Shorter than copy.
  std::wstring kept{};
};

// The longest full path the profile routines open (MAX_PATH less its terminating null).
inline constexpr std::size_t kLongestProfilePath = 259;

// The plan for the situation; tempFolder (ending in a backslash) holds the operation's copies when
// the save is in place. A copy's path longer than the routines open makes the save in place.
SavePlan PlanSave(const SaveSituation& situation, std::wstring_view tempFolder);

// What became of the operation's copy when it was made beside the file.
enum class NewFileBeside {
  NotMade,
  Redirected,  // found elsewhere
  Refused,     // access denied
};

// How an operation saves the settings file at path in this process: what the process is allowed
// and what Windows would redirect, found out without writing anything, then PlanSave.
SavePlan FindSavePlan(const std::wstring& path, NewFileBeside newFile = NewFileBeside::NotMade);
