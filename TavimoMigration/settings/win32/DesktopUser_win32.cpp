#include "settings/win32/DesktopUser_win32.h"

#include <sddl.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

constexpr wchar_t kProfileList[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
// The compatibility settings: a value per program, named by its path, holding its layers.
constexpr wchar_t kLayers[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// The user of the token, as text; nothing when it cannot be asked.
std::optional<std::wstring> UserOf(HANDLE token) {
  std::vector<unsigned char> user = TokenAnswerOf(token, TokenUser);
  wchar_t* text = nullptr;
  if (user.empty() ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    return std::nullopt;
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Whether the layers a program is given name running as administrator: "~ RUNASADMIN WIN7RTM".
bool NamesRunAsAdministrator(std::wstring_view layers) {
  constexpr std::wstring_view kRunAsAdministrator = L"RUNASADMIN";
  while (!layers.empty()) {
    const std::size_t end = std::min(layers.find(L' '), layers.size());
    if (SameName(layers.substr(0, end), kRunAsAdministrator)) {
      return true;
    }
    layers.remove_prefix(std::min(end + 1, layers.size()));
  }
  return false;
}

// Whether a program in folder other than own is set to run as administrator in the settings under
// root\key.
bool SetInLayers(HKEY root, const std::wstring& key, const std::wstring& folder,
                 const std::wstring& own) {
  // Far more values than a key of settings holds: the count only keeps a faulty answer from
  // going on for ever.
  constexpr DWORD kMostValues = 100000;
  std::wstring name(32768, L'\0');
  std::wstring layers(1024, L'\0');
  for (DWORD index = 0; index < kMostValues; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(layers.size() * sizeof(wchar_t));
    if (!Calls().RegEnumValueW(root, key.c_str(), index, name.data(), &nameLength, layers.data(),
                               &size)) {
      if (GetLastError() == ERROR_MORE_DATA) {
        continue;  // no program's layers are that long
      }
      return false;  // the last value, or the key is missing or cannot be read
    }
    const std::wstring_view program(name.data(), nameLength);
    std::wstring_view given(layers.data(), size / sizeof(wchar_t));
    while (!given.empty() && given.back() == L'\0') {
      given.remove_suffix(1);
    }
    if (SameName(FolderOf(program), folder) && !SameName(program, own) &&
        NamesRunAsAdministrator(given)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<unsigned char> TokenAnswerOf(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD needed = 0;
  Calls().GetTokenInformation(token, what, nullptr, 0, &needed);
  std::vector<unsigned char> answer(needed);
  if (needed == 0 || !Calls().GetTokenInformation(token, what, answer.data(), needed, &needed)) {
    answer.clear();
  }
  return answer;
}

std::vector<unsigned char> OwnTokenAnswer(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  if (!Calls().OpenProcessToken(TOKEN_QUERY, &token)) {
    return {};
  }
  std::vector<unsigned char> answer = TokenAnswerOf(token, what);
  Calls().CloseHandle(token);
  return answer;
}

std::optional<std::wstring> DesktopUser() {
  const HWND shell = Calls().GetShellWindow();
  DWORD id = 0;
  if (!shell || !Calls().GetWindowThreadProcessId(shell, &id) || id == 0) {
    return std::nullopt;
  }
  const HANDLE process = Calls().OpenProcess(id);
  if (!process) {
    return std::nullopt;
  }
  HANDLE token = nullptr;
  const BOOL opened = Calls().OpenTokenOf(process, &token);
  Calls().CloseHandle(process);
  if (!opened) {
    return std::nullopt;
  }
  std::optional<std::wstring> user = UserOf(token);
  Calls().CloseHandle(token);
  return user;
}

std::wstring LocalAppDataOf(const std::wstring& sid) {
  // A profile's path is far shorter than the longest a registry text may be.
  std::wstring profile(32768, L'\0');
  DWORD size = static_cast<DWORD>(profile.size() * sizeof(wchar_t));
  if (!Calls().RegGetValueW(HKEY_LOCAL_MACHINE, (kProfileList + sid).c_str(), L"ProfileImagePath",
                            profile.data(), &size)) {
    return {};
  }
  profile.resize(size / sizeof(wchar_t));
  while (!profile.empty() && (profile.back() == L'\0' || profile.back() == L'\\')) {
    profile.pop_back();
  }
  return profile.empty() ? profile : LongForm(profile + L"\\AppData\\Local\\", LongPathName);
}

bool ProgramRunsAsAdministrator(const std::wstring& folder,
                                const std::optional<std::wstring>& sid) {
  const std::wstring own = GrownToFit(
      [](wchar_t* buffer, DWORD size) { return Calls().GetModuleFileNameW(buffer, size); });
  const std::wstring layers(kLayers);
  return SetInLayers(HKEY_LOCAL_MACHINE, layers, folder, own) ||
         (sid ? SetInLayers(HKEY_USERS, *sid + L"\\" + layers, folder, own)
              : SetInLayers(HKEY_CURRENT_USER, layers, folder, own));
}
