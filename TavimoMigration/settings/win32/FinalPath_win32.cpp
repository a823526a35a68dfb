#include "settings/win32/FinalPath_win32.h"

#include <windows.h>

#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"

std::optional<std::wstring> FinalPathOf(const std::wstring& path) {
  const Handle file(Calls().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!file.valid()) {
    return std::nullopt;
  }
  const std::wstring final = GrownToFit([&](wchar_t* buffer, DWORD size) {
    return Calls().GetFinalPathNameByHandleW(file.get(), buffer, size);
  });
  if (final.empty()) {
    return std::nullopt;  // some volumes (RAM disks, some network file systems) do not say
  }
  return LongForm(final, [](const std::wstring&) { return std::wstring(); });
}

FileKind KindOf(const std::wstring& path) {
  const DWORD attributes = Calls().GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};  // missing, or not a file: reading it says so
  }
  const Handle file(Calls().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!file.valid()) {
    // The name is there (the link's own attributes), what it leads to is not.
    return {std::nullopt,
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsMissingCode(GetLastError())};
  }
  // The file is where its folder leads (a junction, a mapped or subst drive resolve alike for
  // both) unless the name itself is a link. Paths that cannot be found out leave it as given.
  const std::optional<std::wstring> final = FinalPathOf(path);
  std::optional<std::wstring> folder = FinalPathOf(FolderOf(path));
  if (!final || !folder) {
    return {};
  }
  if (folder->back() != L'\\') {
    *folder += L'\\';
  }
  if (SameName(FolderOf(*final), *folder) && SameName(NameOf(*final), NameOf(path))) {
    return {};
  }
  return {final, false};
}
