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

// Whether the security of target lets this process have access to it without Windows redirecting
// the access. Checked with AccessCheck: trying to open the file for writing would itself make the
// copy. When the answer is unknown, the access is taken as allowed, as without virtualization.
bool ProcessMay(const std::wstring& target, DWORD access) {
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
    return true;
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

std::wstring LongPathName(const std::wstring& path) {
  std::wstring longPath(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (length < longPath.size()) {
      longPath.resize(length);  // 0 when it cannot be found
      return longPath;
    }
    longPath.resize(length);
  }
}

// A folder named by an environment variable, in its long form; empty when the variable is not set.
std::wstring LongFolder(const std::wstring& folder) {
  return folder.empty() ? folder : LongForm(folder + L"\\", LongPathName);
}

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(folder, length);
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

SavePlan FindSavePlan(const std::wstring& path, bool newFileRedirected) {
  SaveSituation situation;
  situation.newFileRedirected = newFileRedirected;
  situation.file = LongForm(path, LongPathName);
  const std::wstring& file = situation.file;
  const std::wstring folder = file.substr(0, file.find_last_of(L'\\'));
  const DWORD attributes = GetFileAttributesW(file.c_str());
  situation.fileExists = attributes != INVALID_FILE_ATTRIBUTES;
  situation.readOnly = situation.fileExists && (attributes & FILE_ATTRIBUTE_READONLY);
  situation.mayWriteFile =
      situation.fileExists && !situation.readOnly && ProcessMay(file, FILE_GENERIC_WRITE);
  situation.mayReplaceInFolder =
      ProcessMay(folder, FILE_ADD_FILE) &&
      (!situation.fileExists || ProcessMay(folder, FILE_DELETE_CHILD) || ProcessMay(file, DELETE));
  if (ProcessIsVirtualized()) {
    // The folders Windows virtualizes: the program folders (both, from a 32-bit process), the
    // shared application data and Windows' own.
    std::wstring folders[] = {Environment(L"ProgramFiles"), Environment(L"ProgramFiles(x86)"),
                              Environment(L"ProgramW6432"), Environment(L"ProgramData"),
                              Environment(L"SystemRoot")};
    for (std::wstring& virtualized : folders) {
      virtualized = LongFolder(virtualized);
    }
    situation.virtualStoreCopy =
        VirtualStoreCopy(file, LongFolder(Environment(L"LOCALAPPDATA")), folders);
    situation.copyExists =
        situation.virtualStoreCopy &&
        GetFileAttributesW(situation.virtualStoreCopy->c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  return PlanSave(situation, TempFolder());
}
