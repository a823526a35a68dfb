// What FindSavePlan finds out through the table of calls, each answer given by a fake of the
// machine: the token's (virtualized, elevated), the environment's folders (which ones Windows
// protects, and the user's VirtualStore), whether the VirtualStore copy is there, what the file's
// access rules allow, and where Windows really made the operation's copy. PlanSaveTest decides
// from given answers; here the answers are gathered. (Wine has no UAC: without the fake, a process
// is never virtualized.)
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FaultyWinCalls.h"
#include "TestFiles.h"
#include "settings/OpenSettingsFile.h"
#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::WriteBytes;
using FileNames = std::set<std::string>;

// Where Windows says the operation's copy beside the file was made.
enum class MadeAt {
  Asked,          // beside the file: the real answer
  VirtualStore,   // in the user's VirtualStore
  NotToldByDisk,  // the volume does not say
};

// A registry key's values: each name with its text.
using RegistryValues = std::vector<std::pair<std::wstring, std::wstring>>;

// The machine as the calls tell it: only the environment variables named, a token's answers, the
// access rules allowing all but (when told) writing the file, and the copy made where told; the
// desktop's shell and its user, the registry's keys given, the rules of a folder, a file that is
// a link. A fault given for a call that the machine answers fails it as the call would.
class Machine final : public FaultyWinCalls {
 public:
  using FaultyWinCalls::FaultyWinCalls;

  std::map<std::wstring, std::wstring> environment;
  bool virtualized = false;
  bool elevated = false;
  TOKEN_ELEVATION_TYPE elevationType = TokenElevationTypeDefault;
  bool fileWriteForbidden = false;
  MadeAt copyMadeAt = MadeAt::Asked;
  std::wstring virtualStoreFolder;          // where a copy made in the VirtualStore is said to be
  std::wstring tempFolder;                  // ending in a backslash
  std::optional<std::wstring> desktopUser;  // the shell's user; nothing: no shell
  std::wstring processUser;                 // this process's user
  mutable HANDLE shellToken = nullptr;      // the shell's token, as opened
  std::map<std::pair<HKEY, std::wstring>, RegistryValues> registry;  // keys in lower case
  std::wstring moduleFile;   // this program's path, when not its real one
  std::wstring unreadable;   // a file whose attributes are refused (access denied)
  std::wstring rulesFolder;  // a folder whose access rules are these (SDDL)
  std::wstring rules;
  std::wstring linkName;  // a file's path's end that makes it a link to linkTarget
  std::wstring linkTarget;

  // The registry's key as given, or nothing.
  const RegistryValues* Key(HKEY root, std::wstring key) const {
    std::transform(key.begin(), key.end(), key.begin(), towlower);
    const auto found = registry.find({root, key});
    return found == registry.end() ? nullptr : &found->second;
  }

  DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) const override {
    for (const auto& [variable, value] : environment) {
      if (SameName(variable, name)) {
        return Answer(value, buffer, size);
      }
    }
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  DWORD GetTempPathW(DWORD size, wchar_t* buffer) const override {
    return Answer(tempFolder, buffer, size);
  }
  BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what, void* answer, DWORD size,
                           DWORD* needed) const override {
    if (what != TokenVirtualizationEnabled && what != TokenElevation &&
        what != TokenElevationType && what != TokenUser) {
      return FaultyWinCalls::GetTokenInformation(token, what, answer, size, needed);
    }
    if (Faulted(WinCall::GetTokenInformation)) {
      return FALSE;
    }
    if (what == TokenUser) {  // the shell's, or this process's own
      struct {
        TOKEN_USER user;
        BYTE sid[SECURITY_MAX_SID_SIZE];
      } user = {};
      PSID sid = nullptr;
      ConvertStringSidToSidW((token == shellToken ? *desktopUser : processUser).c_str(), &sid);
      CopySid(SECURITY_MAX_SID_SIZE, user.sid, sid);
      LocalFree(sid);
      user.user.User.Sid =
          answer ? static_cast<BYTE*>(answer) + offsetof(decltype(user), sid) : nullptr;
      return Give(&user, sizeof user, answer, size, needed);
    }
    const DWORD yes = what == TokenElevation       ? DWORD{elevated}
                      : what == TokenElevationType ? DWORD(elevationType)
                                                   : DWORD{virtualized};
    return Give(&yes, sizeof yes, answer, size, needed);
  }
  BOOL OpenTokenOf(HANDLE process, HANDLE* token) const override {
    const BOOL opened = FaultyWinCalls::OpenTokenOf(process, token);
    shellToken = opened ? *token : nullptr;
    return opened;
  }
  BOOL CloseHandle(HANDLE object) const override {
    if (object == shellToken) {
      shellToken = nullptr;  // its handle's value may be given again
    }
    return FaultyWinCalls::CloseHandle(object);
  }
  HWND GetShellWindow() const override {
    if (Faulted(WinCall::GetShellWindow) || !desktopUser) {
      return nullptr;
    }
    return reinterpret_cast<HWND>(0x10010);
  }
  DWORD GetWindowThreadProcessId(HWND, DWORD* process) const override {
    if (Faulted(WinCall::GetWindowThreadProcessId)) {
      return 0;
    }
    *process = GetCurrentProcessId();  // whose token stands for the shell's
    return GetCurrentThreadId();
  }
  DWORD GetModuleFileNameW(wchar_t* buffer, DWORD size) const override {
    return moduleFile.empty() ? FaultyWinCalls::GetModuleFileNameW(buffer, size)
                              : Answer(moduleFile, buffer, size);
  }
  BOOL RegGetValueW(HKEY root, const wchar_t* key, const wchar_t* value, wchar_t* text,
                    DWORD* size) const override {
    if (Faulted(WinCall::RegGetValueW)) {
      return FALSE;
    }
    if (const RegistryValues* values = Key(root, key)) {
      for (const auto& [name, given] : *values) {
        if (SameName(name, value)) {
          const DWORD bytes = static_cast<DWORD>((given.size() + 1) * sizeof(wchar_t));
          const bool fits = *size >= bytes;
          *size = bytes;
          if (fits) {
            std::memcpy(text, given.c_str(), bytes);
          }
          SetLastError(fits ? ERROR_SUCCESS : ERROR_MORE_DATA);
          return fits;
        }
      }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  BOOL RegEnumValueW(HKEY root, const wchar_t* key, DWORD index, wchar_t* name, DWORD* nameLength,
                     wchar_t* text, DWORD* size) const override {
    if (Faulted(WinCall::RegEnumValueW)) {
      return FALSE;
    }
    const RegistryValues* values = Key(root, key);
    if (!values || index >= values->size()) {
      SetLastError(values ? ERROR_NO_MORE_ITEMS : ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    const auto& [valueName, given] = (*values)[index];
    std::memcpy(name, valueName.c_str(), (valueName.size() + 1) * sizeof(wchar_t));
    *nameLength = static_cast<DWORD>(valueName.size());
    std::memcpy(text, given.c_str(), given.size() * sizeof(wchar_t));  // no null, as it may be
    *size = static_cast<DWORD>(given.size() * sizeof(wchar_t));
    return TRUE;
  }
  DWORD GetFileAttributesW(const wchar_t* path) const override {
    if (!unreadable.empty() && SameName(path, unreadable)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_FILE_ATTRIBUTES;
    }
    return FaultyWinCalls::GetFileAttributesW(path);
  }
  BOOL GetFileSecurityW(const wchar_t* path, SECURITY_INFORMATION wanted,
                        PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) const override {
    if (rulesFolder.empty() || !SameName(path, rulesFolder)) {
      return FaultyWinCalls::GetFileSecurityW(path, wanted, descriptor, size, needed);
    }
    if (Faulted(WinCall::GetFileSecurityW)) {
      return FALSE;
    }
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG length = 0;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1, &made,
                                                         &length);
    const BOOL given = Give(made, length, descriptor, size, needed);
    LocalFree(made);
    return given;
  }
  BOOL AccessCheck(PSECURITY_DESCRIPTOR, HANDLE, DWORD access, BOOL* allowed) const override {
    *allowed = !(fileWriteForbidden && access == FILE_GENERIC_WRITE);
    return TRUE;
  }
  DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* path, DWORD size) const override {
    const std::wstring real = GrownToFit([&](wchar_t* buffer, DWORD room) {
      return FaultyWinCalls::GetFinalPathNameByHandleW(file, buffer, room);
    });
    if (!linkName.empty() && real.ends_with(linkName)) {
      return Answer(L"\\\\?\\" + linkTarget, path, size);
    }
    if (copyMadeAt == MadeAt::Asked || !real.ends_with(kCopySuffix)) {
      return FaultyWinCalls::GetFinalPathNameByHandleW(file, path, size);
    }
    if (copyMadeAt == MadeAt::NotToldByDisk) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
    }
    return Answer(L"\\\\?\\" + virtualStoreFolder + NameOf(real), path, size);
  }

 private:
  // Whether a fault fails the call: its code is left as the call would leave it.
  bool Faulted(WinCall call) const {
    const std::optional<int> error = Hit(call);
    if (error) {
      SetLastError(static_cast<DWORD>(*error));
    }
    return error.has_value();
  }
  // As the calls answer with a structure: copied when it fits, else the room needed.
  static BOOL Give(const void* given, DWORD length, void* answer, DWORD size, DWORD* needed) {
    *needed = length;
    if (size < length) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(answer, given, length);
    return TRUE;
  }
  // As the calls answer with text: its length when it fits with its null, else the room needed.
  static DWORD Answer(const std::wstring& text, wchar_t* buffer, DWORD size) {
    if (size <= text.size()) {
      return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(text.size());
  }
};

// The settings file in a program folder (ProgramFiles names it), the user's folder of local data
// (LOCALAPPDATA), and a temporary folder of the test's own.
class FindSavePlanTest : public test_files::TemporaryFolderTest {
 protected:
  void SetUp() override {
    for (const fs::path& made : {programFolder_ / L"Tavimo", local_, temp_}) {
      fs::create_directories(made);
    }
    WriteBytes(file_, "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n");
  }

  // The machine, with this test's folders.
  // The machine, with this test's folders; this process's user is the desktop's.
  void Describe(Machine& machine) const {
    machine.environment = {{L"ProgramFiles", programFolder_.native()},
                           {L"LOCALAPPDATA", local_.native()}};
    machine.tempFolder = temp_.native() + L"\\";
    machine.virtualStoreFolder = FolderOf(copy_.native());
    machine.desktopUser = kMe;
    machine.processUser = kMe;
    machine.registry[{HKEY_LOCAL_MACHINE, ProfileListKey(kMe)}] = {
        {L"ProfileImagePath", myProfile_.native()}};
  }

  // Where the profile list names a user's profile folder, in lower case.
  static std::wstring ProfileListKey(std::wstring sid) {
    std::transform(sid.begin(), sid.end(), sid.begin(), towlower);
    return L"software\\microsoft\\windows nt\\currentversion\\profilelist\\" + sid;
  }

  // This process's user, and their profile.
  const std::wstring kMe = L"S-1-5-21-1004336348-1177238915-682003330-1000";
  const fs::path myProfile_ = folder_ / L"Users" / L"me";

  const fs::path programFolder_ = folder_ / L"Program Files";
  const fs::path local_ = myProfile_ / L"AppData" / L"Local";
  const fs::path temp_ = folder_ / L"Temp";
  const fs::path file_ = programFolder_ / L"Tavimo" / L"Tavimo.ini";
  // Where Windows keeps this user's copy: the file's path without its drive, in the VirtualStore.
  const fs::path copy_ = local_.native() + L"\\VirtualStore" + file_.native().substr(2);
};

TEST_F(FindSavePlanTest, GathersTheTokenTheFoldersTheCopyAndTheRules) {
  const std::wstring file = file_.native();
  const std::wstring copy = copy_.native();
  const struct {
    const char* name;
    bool virtualized = false;
    bool elevated = false;
    bool copyThere = false;
    bool fileWriteForbidden = false;
    bool programFolderNamed = true;  // ProgramFiles names the file's folder's parent
    std::optional<FailureKind> refused{};
    std::wstring shown{}, source{}, target{};
    bool mayBeRedirected = false;
  } cases[] = {
      {.name = "virtualized, the copy there: the copy is read and replaced",
       .virtualized = true,
       .copyThere = true,
       .shown = copy,
       .source = copy,
       .target = copy},
      {.name = "virtualized, no copy: the file, and where its new copy is made is checked",
       .virtualized = true,
       .shown = file,
       .source = file,
       .target = file,
       .mayBeRedirected = true},
      {.name = "virtualized, the file's rules forbid writing it: Windows would write the copy",
       .virtualized = true,
       .fileWriteForbidden = true,
       .shown = copy,
       .source = file,
       .target = copy},
      {.name = "not virtualized: a copy there is not read",
       .copyThere = true,
       .shown = file,
       .source = file,
       .target = file},
      {.name = "not virtualized, the check says the file's rules forbid writing it: tried all "
               "the same",
       .fileWriteForbidden = true,
       .shown = file,
       .source = file,
       .target = file},
      {.name = "elevated, over a copy",
       .elevated = true,
       .copyThere = true,
       .refused = FailureKind::ElevatedOverVirtualStore},
      {.name = "virtualized, but no folder Windows protects holds the file",
       .virtualized = true,
       .copyThere = true,
       .programFolderNamed = false,
       .shown = file,
       .source = file,
       .target = file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(local_ / L"VirtualStore");
    if (c.copyThere) {
      fs::create_directories(copy_.parent_path());
      WriteBytes(copy_, "[Channel]\r\nEntry00=1\\n2\\n3\\nB\r\n");
    }
    Machine machine;
    Describe(machine);
    machine.virtualized = c.virtualized;
    machine.elevated = c.elevated;
    machine.elevationType = c.elevated ? TokenElevationTypeFull : TokenElevationTypeDefault;
    machine.fileWriteForbidden = c.fileWriteForbidden;
    if (!c.programFolderNamed) {
      machine.environment.erase(L"ProgramFiles");
    }
    const SavePlan plan = FindSavePlan(file);
    EXPECT_EQ(plan.refused, c.refused);
    if (c.refused) {
      continue;
    }
    EXPECT_EQ(plan.shown, c.shown);
    EXPECT_EQ(plan.method, SaveMethod::Replace);
    EXPECT_EQ(plan.source, c.source);
    EXPECT_EQ(plan.target, c.target);
    EXPECT_EQ(plan.mayBeRedirected, c.mayBeRedirected);
  }
}

// A run elevated through UAC is not virtualized, and may be another account's than the desktop's
// (an administrator's password typed over a standard user's desktop): it asks the shell's token
// whose desktop it is, the profile list where that user's folders are, and the compatibility
// settings whether the utility runs as administrator; where any of it cannot be told, it refuses.
// With UAC off, nothing is virtualized and nothing is asked. A virtualized run asks its own
// user's settings.
TEST_F(FindSavePlanTest, AnElevatedRunAsksTheDesktopsUserAboutTheirCopy) {
  const std::wstring file = file_.native();
  const std::wstring& me = kMe;
  const std::wstring other = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  const fs::path otherProfile = folder_ / L"Users" / L"other";
  // Where each copy is: the file's path without its drive, in that folder's VirtualStore.
  const auto copyIn = [&](const fs::path& local) {
    return local.native() + L"\\VirtualStore" + file.substr(2);
  };
  // The process's own user's copy, by its environment and by its profile alike.
  const std::wstring myCopy = copy_.native();
  const std::wstring otherCopy = copyIn(otherProfile / L"AppData" / L"Local");
  const std::wstring layers =
      L"software\\microsoft\\windows nt\\currentversion\\appcompatflags\\layers";
  const std::wstring utility = file_.parent_path().native() + L"\\Tavimo.exe";
  enum class Layers { None, DesktopUsers, AllUsers, ElsewhereOnly, ThisToolOnly, OtherLayers, Own };
  const struct {
    const char* name;
    TOKEN_ELEVATION_TYPE elevationType = TokenElevationTypeFull;
    bool virtualized = false;
    std::optional<std::wstring> desktopUser{};
    std::vector<std::wstring> copies{};  // the copies there
    bool profileListed = true;           // the profile list names the desktop's user
    Layers layers = Layers::None;
    std::vector<WinFault> faults{};
    std::wstring unreadable{};
    std::optional<FailureKind> refused{};
    std::wstring shown{};
  } cases[] = {
      {.name = "its own user's consent, their copy there: refused, naming it",
       .desktopUser = me,
       .copies = {myCopy},
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = myCopy},
      {.name = "its own user's consent, no copy: the file", .desktopUser = me, .shown = file},
      {.name = "another administrator's password, the desktop's user's copy there: refused, "
               "naming it",
       .desktopUser = other,
       .copies = {otherCopy},
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = otherCopy},
      {.name = "another administrator's password, only the administrator's own copy: the file",
       .desktopUser = other,
       .copies = {myCopy},
       .shown = file},
      {.name = "no shell", .refused = FailureKind::ElevatedCopyUnknown, .shown = file},
      {.name = "the shell's window cannot be asked",
       .desktopUser = other,
       .faults = {{WinCall::GetShellWindow, 0, ERROR_INVALID_WINDOW_HANDLE, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the shell's process cannot be found",
       .desktopUser = other,
       .faults = {{WinCall::GetWindowThreadProcessId, 0, ERROR_INVALID_WINDOW_HANDLE, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the shell's process cannot be opened",
       .desktopUser = other,
       .faults = {{WinCall::OpenProcess, 0, ERROR_ACCESS_DENIED, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the shell's token cannot be opened",
       .desktopUser = other,
       .faults = {{WinCall::OpenTokenOf, 0, ERROR_ACCESS_DENIED, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      // The process's own token answers three times first (virtualized, elevated, how).
      {.name = "the shell's token's user cannot be read",
       .desktopUser = other,
       .faults = {{WinCall::GetTokenInformation, 3, ERROR_ACCESS_DENIED, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the profile list cannot be read",
       .desktopUser = other,
       .faults = {{WinCall::RegGetValueW, 0, ERROR_ACCESS_DENIED, kEvery}},
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the profile list does not name the desktop's user",
       .desktopUser = other,
       .profileListed = false,
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the desktop's user's copy cannot be looked at",
       .desktopUser = other,
       .unreadable = otherCopy,
       .refused = FailureKind::ElevatedCopyUnknown,
       .shown = file},
      {.name = "the utility set to run as administrator by the desktop's user: the file it reads",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::DesktopUsers,
       .shown = file},
      {.name = "the utility set to run as administrator for all users: the file it reads",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::AllUsers,
       .shown = file},
      {.name = "a program in another folder set so does not count",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::ElsewhereOnly,
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = otherCopy},
      {.name = "this tool set so does not count",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::ThisToolOnly,
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = otherCopy},
      {.name = "other compatibility settings do not count",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::OtherLayers,
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = otherCopy},
      {.name = "the compatibility settings cannot be read: taken as not set",
       .desktopUser = other,
       .copies = {otherCopy},
       .layers = Layers::DesktopUsers,
       .faults = {{WinCall::RegEnumValueW, 0, ERROR_ACCESS_DENIED, kEvery}},
       .refused = FailureKind::ElevatedOverVirtualStore,
       .shown = otherCopy},
      {.name = "UAC off: nothing asked, the file whatever copies there are",
       .elevationType = TokenElevationTypeDefault,
       .desktopUser = other,
       .copies = {myCopy, otherCopy},
       .shown = file},
      {.name = "virtualized, the utility set by this user to run as administrator: refused, "
               "naming the file it reads",
       .elevationType = TokenElevationTypeLimited,
       .virtualized = true,
       .copies = {myCopy},
       .layers = Layers::Own,
       .refused = FailureKind::UtilityElevated,
       .shown = file},
      {.name = "virtualized, the utility run normally: the copy",
       .elevationType = TokenElevationTypeLimited,
       .virtualized = true,
       .copies = {myCopy},
       .layers = Layers::OtherLayers,
       .shown = myCopy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / L"Users");
    fs::remove_all(local_ / L"VirtualStore");
    for (const std::wstring& copy : c.copies) {
      fs::create_directories(fs::path(copy).parent_path());
      WriteBytes(copy, "[Channel]\r\nEntry00=1\\n2\\n3\\nB\r\n");
    }
    Machine machine(c.faults);
    Describe(machine);
    machine.elevated = c.elevationType != TokenElevationTypeLimited;
    machine.elevationType = c.elevationType;
    machine.virtualized = c.virtualized;
    machine.desktopUser = c.desktopUser;
    machine.unreadable = c.unreadable;
    if (c.profileListed) {
      machine.registry[{HKEY_LOCAL_MACHINE, ProfileListKey(other)}] = {
          {L"Flags", L""}, {L"ProfileImagePath", otherProfile.native()}};
    }
    const std::wstring desktopsLayers = std::wstring(c.desktopUser.value_or(L"")) + L"\\" + layers;
    std::wstring usersLayers = desktopsLayers;
    std::transform(usersLayers.begin(), usersLayers.end(), usersLayers.begin(), towlower);
    const std::wstring elsewhere = folder_.native() + L"\\Other\\Tavimo.exe";
    machine.moduleFile = file_.parent_path().native() + L"\\TavimoMigration.exe";
    switch (c.layers) {
      case Layers::None:
        break;
      case Layers::DesktopUsers:
        machine.registry[{HKEY_USERS, usersLayers}] = {{elsewhere, L"WIN7RTM"},
                                                       {utility, L"~ RUNASADMIN WIN7RTM"}};
        break;
      case Layers::AllUsers:
        machine.registry[{HKEY_LOCAL_MACHINE, layers}] = {{utility, L"RUNASADMIN"}};
        break;
      case Layers::ElsewhereOnly:
        machine.registry[{HKEY_USERS, usersLayers}] = {{elsewhere, L"~ RUNASADMIN"}};
        break;
      case Layers::ThisToolOnly:
        machine.registry[{HKEY_USERS, usersLayers}] = {{machine.moduleFile, L"~ RUNASADMIN"}};
        break;
      case Layers::OtherLayers:
        machine.registry[{HKEY_USERS, usersLayers}] = {{utility, L"~ RUNASINVOKER HIGHDPIAWARE"}};
        machine.registry[{HKEY_CURRENT_USER, layers}] = {{utility, L"$ WINXPSP3"}};
        break;
      case Layers::Own:
        machine.registry[{HKEY_CURRENT_USER, layers}] = {{utility, L"~ HIGHDPIAWARE RUNASADMIN"}};
        break;
    }
    const SavePlan plan = FindSavePlan(file);
    for (std::size_t i = 0; i < c.faults.size(); ++i) {
      EXPECT_GT(machine.fired[i], 0) << "the fault was never made";
    }
    EXPECT_EQ(plan.refused, c.refused);
    EXPECT_EQ(plan.shown, c.shown);
    if (!c.refused) {
      EXPECT_EQ(plan.target, c.shown);
    }
    // Only a run elevated through UAC asks the shell.
    EXPECT_EQ(machine.Count(WinCall::GetShellWindow) > 0,
              c.elevationType == TokenElevationTypeFull);
  }
}

// An elevated run follows a Tavimo.ini that is a link only where nobody but the administrators
// may have put it: the rules of the folder that holds the link are read, and where they cannot
// be, it is refused. A run that is not elevated follows it with the user's own rights.
TEST_F(FindSavePlanTest, AnElevatedRunFollowsALinkOnlyInAFolderOnlyAdministratorsMayChange) {
  const fs::path shared = folder_ / L"Shared";
  const fs::path link = shared / L"Tavimo.ini";
  const fs::path target = folder_ / L"Synced" / L"Tavimo.ini";
  for (const fs::path& made : {shared, target.parent_path()}) {
    fs::create_directories(made);
  }
  WriteBytes(link, "[Channel]\r\n");
  WriteBytes(target, "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n");
  const std::wstring open = L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)";
  const std::wstring closed = L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
  const struct {
    const char* name;
    bool elevated;
    std::wstring rules;
    std::vector<WinFault> faults{};
    std::optional<FailureKind> refused{};
  } cases[] = {
      {"elevated, a folder others may change: refused",
       true,
       open,
       {},
       FailureKind::LinkInOpenFolder},
      {"elevated, a folder only administrators may change: the target", true, closed},
      {"elevated, a folder of this run's own account, an administrator: the target", true,
       L"O:" + kMe + L"D:(A;OICI;FA;;;" + kMe + L")(A;OICI;FA;;;BA)"},
      {"elevated, the folder's rules cannot be read: refused",
       true,
       closed,
       {{WinCall::GetFileSecurityW, 0, ERROR_ACCESS_DENIED, kEvery}},
       FailureKind::LinkInOpenFolder},
      {"not elevated, a folder others may change: the target, with the user's rights", false, open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(c.faults);
    Describe(machine);
    machine.elevated = c.elevated;
    machine.elevationType = c.elevated ? TokenElevationTypeFull : TokenElevationTypeDefault;
    machine.linkName = L"\\Shared\\Tavimo.ini";
    machine.linkTarget = target.native();
    machine.rulesFolder = shared.native() + L"\\";
    machine.rules = c.rules;
    const SavePlan plan = FindSavePlan(link.native());
    for (std::size_t i = 0; i < c.faults.size(); ++i) {
      EXPECT_GT(machine.fired[i], 0) << "the fault was never made";
    }
    EXPECT_EQ(plan.refused, c.refused);
    EXPECT_EQ(plan.shown, link.native());
    if (!c.refused) {
      EXPECT_EQ(plan.target, target.native());
    }
  }
}

// A virtualized process's new file in a folder Windows protects may be made in the VirtualStore:
// where the copy really is, its final path tells. Made elsewhere, or where nothing tells, the
// operation saves in place through the file's path, its copies in the temporary folder; either way
// the save reaches the file, and once the operation ends nothing is left behind. The turn's lock
// lies beside the copies: beside the file, where they were first made, and in the temporary
// folder as well once they are made there.
TEST_F(FindSavePlanTest, WhereTheCopyWasMadeDecidesTheSave) {
  const struct {
    const char* name;
    MadeAt madeAt;
    bool copyBeside;  // otherwise in the temporary folder
  } cases[] = {
      {"made where asked", MadeAt::Asked, true},
      {"made in the VirtualStore", MadeAt::VirtualStore, false},
      {"the volume does not say where", MadeAt::NotToldByDisk, false},
  };
  const std::string copyName = "Tavimo.ini.TavimoMigration.tmp";
  const std::string lockName = "Tavimo.ini.TavimoMigration.lck";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n");
    Machine machine;
    Describe(machine);
    machine.virtualized = true;
    machine.copyMadeAt = c.madeAt;
    {
      const std::unique_ptr<SettingsFile> file = OpenSettingsFile(file_.native());
      const FileNames besideTheFile = {"Tavimo.ini", lockName, copyName};
      const FileNames lockBesideTheFile = {"Tavimo.ini", lockName};
      const FileNames inTheTemporaryFolder = {lockName, copyName};
      EXPECT_EQ(Names(file_.parent_path()), c.copyBeside ? besideTheFile : lockBesideTheFile);
      EXPECT_EQ(Names(temp_), c.copyBeside ? FileNames{} : inTheTemporaryFolder);
      file->Write(u"Channel_A", u"Entry00", u"x");
      file->Save();
    }
    wchar_t saved[8] = {};
    GetPrivateProfileStringW(L"Channel_A", L"Entry00", L"", saved, 8, file_.c_str());
    EXPECT_EQ(std::wstring(saved), L"x");
    EXPECT_EQ(Names(file_.parent_path()), FileNames{"Tavimo.ini"});
    EXPECT_EQ(Names(temp_), FileNames{});
    EXPECT_FALSE(fs::exists(local_ / L"VirtualStore"));
  }
}

}  // namespace
