#include "win32/DllSearch_win32.h"

#include <windows.h>

namespace {

// The DLLs that Windows loads by name into the tool after it has started, to show the message
// boxes, and that are not KnownDLLs (those are only ever taken from the system folder, as are the
// tool's own imports, which are all KnownDLLs). A later load by name finds them already loaded and
// looks in no folder. Found by logging a run's loads (WINEDEBUG=+loaddll) and from Windows.
constexpr const wchar_t* kLoadedByName[] = {
    // Visual styles: the common controls load it by name to draw a box.
    L"uxtheme.dll",
    // The desktop window manager's: Windows' visual styles load it for the frame of a box.
    L"dwmapi.dll",
    // Alpha blending: the visual styles load it (seen under Wine, where the restricted search
    // alone still took it from the program's folder).
    L"msimg32.dll",
};

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Vista, and 7 without its 2011 update (KB2533623), lack SetDefaultDllDirectories and the
// LOAD_LIBRARY_SEARCH_ flags: the function is looked up, so that the tool still starts there.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
  const FARPROC found =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  // Through the generic function pointer type: a direct cast between the two types warns.
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

// A DLL that fails to load here is left out: the box then loads it, or does without it, as it
// would have; the search stays restricted all the same.
void RestrictDllSearchToSystemFolder() {
  const SetDefaultDllDirectoriesFunction set_default_dll_directories =
      FindSetDefaultDllDirectories();
  if (set_default_dll_directories != nullptr &&
      set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    for (const wchar_t* name : kLoadedByName) {
      LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return;
  }
  // Without the update the program's folder stays first in the search; this takes out the
  // current folder at least, and the DLLs are loaded by their full path in the system folder.
  // Their own imports are then searched for beside them (LOAD_WITH_ALTERED_SEARCH_PATH).
  SetDllDirectoryW(L"");
  wchar_t path[MAX_PATH];
  const UINT folderLength = GetSystemDirectoryW(path, MAX_PATH);
  for (const wchar_t* name : kLoadedByName) {
    if (folderLength == 0 || folderLength + 1 + lstrlenW(name) >= MAX_PATH) {
      return;
    }
    path[folderLength] = L'\\';
    lstrcpyW(path + folderLength + 1, name);
    LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
}
