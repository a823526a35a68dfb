// What FindSavePlan finds out through the table of calls, each answer given by a fake of the
// machine: the token's (virtualized, elevated), the environment's folders (which ones Windows
// protects, and the user's VirtualStore), whether the VirtualStore copy is there, what the file's
// access rules allow, and where Windows really made the operation's copy. PlanSaveTest decides
// from given answers; here the answers are gathered. (Wine has no UAC: without the fake, a process
// is never virtualized.)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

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

// The machine as the calls tell it: only the environment variables named, a token's answers, the
// access rules allowing all but (when told) writing the file, and the copy made where told.
class Machine final : public FaultyWinCalls {
 public:
  std::map<std::wstring, std::wstring> environment;
  bool virtualized = false;
  bool elevated = false;
  bool fileWriteForbidden = false;
  MadeAt copyMadeAt = MadeAt::Asked;
  std::wstring virtualStoreFolder;  // where a copy made in the VirtualStore is said to be
  std::wstring tempFolder;          // ending in a backslash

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
    if (what != TokenVirtualizationEnabled && what != TokenElevation) {
      return FaultyWinCalls::GetTokenInformation(token, what, answer, size, needed);
    }
    const DWORD yes = what == TokenElevation ? elevated : virtualized;
    *needed = sizeof yes;
    if (size < sizeof yes) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(answer, &yes, sizeof yes);
    return TRUE;
  }
  BOOL AccessCheck(PSECURITY_DESCRIPTOR, HANDLE, DWORD access, BOOL* allowed) const override {
    *allowed = !(fileWriteForbidden && access == FILE_GENERIC_WRITE);
    return TRUE;
  }
  DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* path, DWORD size) const override {
    const std::wstring real = GrownToFit([&](wchar_t* buffer, DWORD room) {
      return FaultyWinCalls::GetFinalPathNameByHandleW(file, buffer, room);
    });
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
  void Describe(Machine& machine) const {
    machine.environment = {{L"ProgramFiles", programFolder_.native()},
                           {L"LOCALAPPDATA", local_.native()}};
    machine.tempFolder = temp_.native() + L"\\";
    machine.virtualStoreFolder = FolderOf(copy_.native());
  }

  const fs::path programFolder_ = folder_ / L"Program Files";
  const fs::path local_ = folder_ / L"Local";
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
      {.name = "not virtualized, the file's rules forbid writing it",
       .fileWriteForbidden = true,
       .refused = FailureKind::WriteForbidden},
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
