#include "settings/win32/VirtualStore_win32.h"

#include <windows.h>

#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

// A folder named by an environment variable, in its long form; empty when the variable is not set.
std::wstring FolderNamedBy(const wchar_t* name) {
  const std::wstring folder = GrownToFit([&](wchar_t* buffer, DWORD size) {
    return Calls().GetEnvironmentVariableW(name, buffer, size);
  });
  return folder.empty() ? folder : LongForm(folder + L"\\", LongPathName);
}

}  // namespace

std::optional<std::wstring> VirtualStoreCopy(std::wstring_view path, std::wstring_view localAppData,
                                             std::span<const std::wstring> virtualizedFolders) {
  // Only a drive's paths are virtualized ("C:\..."), and the copy keeps the rest of the path.
  if (localAppData.empty() || path.size() < 3 || path[1] != L':' || path[2] != L'\\') {
    return std::nullopt;
  }
  for (std::wstring_view folder : virtualizedFolders) {
    while (!folder.empty() && folder.back() == L'\\') {
      folder.remove_suffix(1);
    }
    if (!folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
        SameName(path.substr(0, folder.size()), folder)) {
      std::wstring copy(localAppData);
      if (copy.back() != L'\\') {
        copy += L'\\';
      }
      copy += L"VirtualStore";
      copy += path.substr(2);
      return copy;
    }
  }
  return std::nullopt;
}

std::optional<std::wstring> VirtualStoreCopyFor(const std::wstring& path,
                                                const std::wstring& localAppData) {
  // The program folders (both, from a 32-bit process), the shared application data and Windows'
  // own.
  const std::wstring folders[] = {
      FolderNamedBy(L"ProgramFiles"), FolderNamedBy(L"ProgramFiles(x86)"),
      FolderNamedBy(L"ProgramW6432"), FolderNamedBy(L"ProgramData"), FolderNamedBy(L"SystemRoot")};
  return VirtualStoreCopy(path, localAppData, folders);
}

std::optional<std::wstring> VirtualStoreCopyOf(const std::wstring& path) {
  return VirtualStoreCopyFor(path, FolderNamedBy(L"LOCALAPPDATA"));
}

bool InVirtualizedFolder(const std::wstring& path) {
  // Any user's folder has a copy's place there: only whether there is one is asked.
  return VirtualStoreCopyFor(path, L"\\").has_value();
}
