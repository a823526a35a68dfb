#include "settings/win32/VirtualStore_win32.h"

#include <windows.h>

#include <vector>

namespace {

// CompareStringOrdinal with its case ignored: the file system's own comparison of names.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);  // 0 when the variable is not set
      return value;
    }
    value.resize(length);
  }
}

bool ProcessIsVirtualized() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  DWORD enabled = 0;
  DWORD size = 0;
  const BOOL known =
      GetTokenInformation(token, TokenVirtualizationEnabled, &enabled, sizeof enabled, &size);
  CloseHandle(token);
  return known && enabled != 0;
}

// Whether the file's (or, when it does not exist, its folder's) security lets this process write
// it (or create it) without Windows redirecting the write. Checked with AccessCheck: trying to
// open the file for writing would itself make the copy.
bool ProcessMayWrite(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  std::wstring target = path;
  DWORD access = FILE_GENERIC_WRITE;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    target.resize(target.find_last_of(L'\\'));
    access = FILE_ADD_FILE;
  } else if (attributes & FILE_ATTRIBUTE_READONLY) {
    return false;
  }
  constexpr SECURITY_INFORMATION kWanted =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(target.c_str(), kWanted, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  HANDLE process = nullptr;
  HANDLE token = nullptr;
  if (needed == 0 ||
      !GetFileSecurityW(target.c_str(), kWanted, descriptor.data(), needed, &needed) ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) {
    return true;  // unknown: the file is taken as the one used, as without virtualization
  }
  const BOOL duplicated = DuplicateToken(process, SecurityImpersonation, &token);
  CloseHandle(process);
  if (!duplicated) {
    return true;
  }
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges;
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(descriptor.data(), token, access, &mapping, &privileges,
                                   &privilegesSize, &granted, &allowed);
  CloseHandle(token);
  return !checked || allowed;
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

std::wstring FileWindowsUses(const std::wstring& path) {
  if (!ProcessIsVirtualized()) {
    return path;
  }
  // The folders Windows virtualizes: the program folders (both, from a 32-bit process), the
  // shared application data and Windows' own.
  const std::wstring folders[] = {Environment(L"ProgramFiles"), Environment(L"ProgramFiles(x86)"),
                                  Environment(L"ProgramW6432"), Environment(L"ProgramData"),
                                  Environment(L"SystemRoot")};
  const std::optional<std::wstring> copy =
      VirtualStoreCopy(path, Environment(L"LOCALAPPDATA"), folders);
  if (copy &&
      (GetFileAttributesW(copy->c_str()) != INVALID_FILE_ATTRIBUTES || !ProcessMayWrite(path))) {
    return *copy;
  }
  return path;
}
