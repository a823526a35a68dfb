#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where an operation saves the settings file, decided from what the adapter found out about the
// file, its folder and the process (VirtualStore_win32.cpp). Pure, so that what Wine cannot show
// (UAC virtualization) is decided in a table of cases.

// The new file an operation writes is the settings file's name and this: a leftover of a run that
// was stopped says what it is, and no program takes it for the settings file.
inline constexpr std::wstring_view kNewFileSuffix = L".TavimoMigration.tmp";

enum class SaveMethod {
  // A new file beside the file it replaces, renamed over it at Save: all or nothing.
  Replace,
  // The new bytes written over the file through its own path (Windows redirecting the writes
  // as it does the profile routines'), where no new file can be made beside it.
  InPlace,
};

// What the adapter found out.
struct SaveSituation {
  std::wstring file;  // the settings file beside the executable, in its long form
  // Its copy in the user's VirtualStore, when the process is virtualized and the file lies in a
  // folder Windows virtualizes.
  std::optional<std::wstring> virtualStoreCopy;
  bool copyExists = false;
  bool fileExists = false;
  bool readOnly = false;      // the file has the read-only attribute
  bool mayWriteFile = false;  // the file's security lets the process write it
  // The folder's (and the file's) security lets the process create a file beside it and rename
  // that over it.
  bool mayReplaceInFolder = false;
  // Windows made the new file somewhere else than where it was asked for (a folder it protects,
  // the process being virtualized): the folder cannot take it.
  bool newFileRedirected = false;
};

struct SavePlan {
  // The file Windows reads and writes for this process, which the user must be told of: the
  // VirtualStore copy once it exists or once the first write would make it, the file otherwise.
  std::wstring shown;
  SaveMethod method = SaveMethod::Replace;
  std::wstring source;   // whose bytes the operation starts from
  std::wstring target;   // the file replaced (Replace) or written over (InPlace) at Save
  std::wstring newFile;  // the operation's copy: beside target, or in the temporary folder
};

// The longest full path the profile routines open (MAX_PATH less its terminating null).
inline constexpr std::size_t kLongestProfilePath = 259;

// The plan for the situation; tempFolder (ending in a backslash) holds the operation's copy when
// the save is in place. A new file's path longer than the routines open makes the save in place.
SavePlan PlanSave(const SaveSituation& situation, std::wstring_view tempFolder);

// The long form of a path of an existing folder, or an empty text when it cannot be found
// (GetLongPathNameW on Windows).
using LongPathOf = std::wstring (*)(const std::wstring&);

// path without a "\\?\" prefix and with its folder in its long form (8.3 names expanded), so that
// paths can be compared; the file's own name is kept as given, since it may not exist yet.
std::wstring LongForm(std::wstring_view path, LongPathOf longPathOf);
