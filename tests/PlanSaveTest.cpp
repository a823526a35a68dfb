// Where each setup saves, and how paths are compared. Wine has no UAC and no elevation: the
// decision is a pure function of what the adapter finds out, and each setup is a row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "settings/win32/SavePlan_win32.h"
#include "settings/win32/VirtualStore_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

// What a plan must be. Its copies are beside target (Replace) or in the temporary folder
// (InPlace); a refused plan is only refused.
struct Expected {
  std::optional<FailureKind> refused{};
  std::wstring shown{};
  SaveMethod method = SaveMethod::Replace;
  std::wstring source{};
  std::wstring target{};
  bool mayBeRedirected = false;
};

// Windows virtualizes a write the user may not make, and a new file the folder refuses, once the
// process is virtualized and the file lies in a folder it protects; it does not virtualize a
// read-only file (an administrator could not write it either), nor anything for an elevated run.
TEST(PlanSaveTest, EachSetupSavesWhereWindowsWouldWriteAndReplacesWherePossible) {
  const std::wstring file = L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini";
  const std::wstring copy =
      L"C:\\Users\\山田\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini";
  const std::wstring temp = L"C:\\Users\\山田\\AppData\\Local\\Temp\\";
  const std::wstring ownFolder = L"D:\\Tavimo\\Tavimo.ini";
  const std::wstring synced = L"D:\\OneDrive\\設定\\Tavimo.ini";
  // On a NAS, whose own accounts and rules the local token cannot be checked against.
  const std::wstring nasFile = L"\\\\nas\\share\\Tavimo\\Tavimo.ini";
  const std::wstring nasMissing = L"\\\\nas\\share\\Tavimo.ini";
  // A VirtualStore copy so deep that its new file's path is longer than the routines open.
  const std::wstring deepCopy = L"C:\\Users\\" + std::wstring(200, L'x') +
                                L"\\AppData\\Local\\VirtualStore\\Program Files\\T\\Tavimo.ini";
  const std::wstring deepTarget = L"D:\\" + std::wstring(240, L'y') + L"\\Tavimo.ini";
  using enum SaveMethod;
  const struct {
    const char* name;
    SaveSituation situation;
    Expected plan;
  } cases[] = {
      {"existing copy",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .fileExists = true},
       {.shown = copy, .source = copy, .target = copy}},
      {"missing copy: made from the file's bytes, only at the rename",
       {.file = file, .virtualized = true, .virtualStoreCopy = copy, .fileExists = true},
       {.shown = copy, .source = file, .target = copy}},
      {"neither file nor copy: Windows would make the file in the copy's place",
       {.file = file, .virtualized = true, .virtualStoreCopy = copy},
       {.shown = copy, .source = file, .target = copy}},
      {"not virtualized",
       {.file = file, .fileExists = true, .mayWriteFile = true, .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"not virtualized (UAC off), though a copy exists: the copy is not read",
       {.file = file,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"virtualized, in a folder Windows does not protect",
       {.file = ownFolder,
        .virtualized = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      {"virtualized, in a protected folder that the user may write: where the copy was made is "
       "checked",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file, .mayBeRedirected = true}},
      {"missing file in a protected folder that the user may write",
       {.file = file, .virtualized = true, .virtualStoreCopy = copy, .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file, .mayBeRedirected = true}},
      {"virtualized, folder not writable but the file is: in place",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true},
       {.shown = file, .method = InPlace, .source = file, .target = file}},
      // The access check judges only what Windows virtualizes. Elsewhere the local token's answer
      // under a share's rules is wrong either way (a NAS's own accounts, a folder shared from
      // another PC): the copy is tried beside the file, and only its refusal makes the save in
      // place; a file that refuses the write fails with the system's code when written.
      {"not virtualized, the check says the folder takes no new file: replaced all the same",
       {.file = ownFolder, .fileExists = true, .mayWriteFile = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      {"not virtualized, the copy beside the file refused: in place",
       {.file = ownFolder,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .newFileRefused = true},
       {.shown = ownFolder, .method = InPlace, .source = ownFolder, .target = ownFolder}},
      {"a share the check says may not be written at all: replaced all the same",
       {.file = nasFile, .fileExists = true},
       {.shown = nasFile, .source = nasFile, .target = nasFile}},
      {"virtualized, a folder Windows does not protect that the check says is closed: replaced",
       {.file = ownFolder, .virtualized = true, .fileExists = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      {"a missing file in a share the check says takes no new file: made beside it",
       {.file = nasMissing},
       {.shown = nasMissing, .source = nasMissing, .target = nasMissing}},
      {"virtualized in a protected folder, the copy beside the file refused: in place",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .newFileRefused = true},
       {.shown = file, .method = InPlace, .source = file, .target = file}},
      {"read-only file, virtualized: not redirected, refused",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .readOnly = true},
       {.refused = FailureKind::ReadOnlyFile, .shown = file}},
      {"read-only file in a writable folder: refused, although the folder would allow it",
       {.file = ownFolder, .fileExists = true, .readOnly = true, .mayReplaceInFolder = true},
       {.refused = FailureKind::ReadOnlyFile, .shown = ownFolder}},
      {"not virtualized, the check says the file may not be written: tried, not refused",
       {.file = ownFolder, .fileExists = true, .mayReplaceInFolder = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      {"new file made elsewhere by Windows: in place",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .newFileRedirected = true},
       {.shown = file, .method = InPlace, .source = file, .target = file}},
      {"copy too deep for its new file: in place through the file's path",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = deepCopy,
        .copyExists = true,
        .fileExists = true},
       {.shown = deepCopy, .method = InPlace, .source = file, .target = file}},
      // Elevated, Windows virtualizes nothing: the file is written, while the utility, run
      // normally, reads the copy, which the message names.
      {"elevated, with a VirtualStore copy: refused",
       {.file = file,
        .elevated = true,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.refused = FailureKind::ElevatedOverVirtualStore, .shown = copy}},
      {"elevated, no VirtualStore copy: the file itself",
       {.file = file,
        .elevated = true,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      // Redirection only where Windows redirects.
      {"not virtualized: a copy found elsewhere does not count",
       {.file = ownFolder,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .newFileRedirected = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      {"virtualized in a folder Windows does not protect: a copy found elsewhere does not count",
       {.file = ownFolder,
        .virtualized = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .newFileRedirected = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
      // Path shapes: all or nothing wherever a file can be made beside the file.
      {"mapped network drive",
       {.file = L"Z:\\Tavimo\\Tavimo.ini",
        .virtualized = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = L"Z:\\Tavimo\\Tavimo.ini",
        .source = L"Z:\\Tavimo\\Tavimo.ini",
        .target = L"Z:\\Tavimo\\Tavimo.ini"}},
      {"subst drive",
       {.file = L"S:\\Tavimo.ini",
        .virtualized = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = L"S:\\Tavimo.ini", .source = L"S:\\Tavimo.ini", .target = L"S:\\Tavimo.ini"}},
      {"network share by its name",
       {.file = L"\\\\server\\share\\Tavimo\\Tavimo.ini",
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = L"\\\\server\\share\\Tavimo\\Tavimo.ini",
        .source = L"\\\\server\\share\\Tavimo\\Tavimo.ini",
        .target = L"\\\\server\\share\\Tavimo\\Tavimo.ini"}},
      {"folder reached through a junction: the file is not a link",
       {.file = L"C:\\Junction\\Tavimo.ini",
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = L"C:\\Junction\\Tavimo.ini",
        .source = L"C:\\Junction\\Tavimo.ini",
        .target = L"C:\\Junction\\Tavimo.ini"}},
      {"symbolic link: saved beside its target, the link shown",
       {.file = ownFolder,
        .linkTarget = synced,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = ownFolder, .source = synced, .target = synced}},
      {"symbolic link to a target too deep for a new file: in place through the target",
       {.file = ownFolder,
        .linkTarget = deepTarget,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = ownFolder, .method = InPlace, .source = deepTarget, .target = deepTarget}},
      {"broken symbolic link: refused",
       {.file = ownFolder, .brokenLink = true},
       {.refused = FailureKind::BrokenLink, .shown = ownFolder}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SavePlan plan = PlanSave(c.situation, temp);
    EXPECT_EQ(plan.refused, c.plan.refused);
    // A refused plan names the file its message is about.
    EXPECT_TRUE(plan.shown == c.plan.shown);
    if (c.plan.refused) {
      continue;
    }
    EXPECT_EQ(plan.method, c.plan.method);
    EXPECT_TRUE(plan.source == c.plan.source);
    EXPECT_TRUE(plan.target == c.plan.target);
    const std::wstring copies =
        c.plan.method == Replace ? c.plan.target : temp + NameOf(c.plan.target);
    EXPECT_TRUE(plan.copy == copies + L".TavimoMigration.tmp");
    EXPECT_TRUE(plan.replacement == copies + L".TavimoMigration.new");
    EXPECT_EQ(plan.mayBeRedirected, c.plan.mayBeRedirected);
  }
}

// Paths are compared in their long form: 8.3 names expanded, without a "\\?\" prefix.
TEST(PlanSaveTest, LongFormExpandsShortNamesAndDropsThePrefix) {
  const auto longPathOf = [](const std::wstring& folder) -> std::wstring {
    if (folder == L"C:\\PROGRA~2\\TAVIMO\\" || folder == L"C:\\Program Files (x86)\\Tavimo\\") {
      return L"C:\\Program Files (x86)\\Tavimo";
    }
    return L"";  // not found
  };
  const struct {
    std::wstring_view path;
    std::wstring_view longForm;
  } cases[] = {
      {L"C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"\\\\?\\C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", L"C:\\Program Files (x86)\\Tavimo\\Tavimo.ini"},
      {L"\\\\?\\C:\\Program Files (x86)\\Tavimo\\TAVIMO.INI",
       L"C:\\Program Files (x86)\\Tavimo\\TAVIMO.INI"},
      {L"\\\\?\\UNC\\server\\share\\Tavimo.ini", L"\\\\server\\share\\Tavimo.ini"},
      {L"C:\\Gone\\Tavimo.ini", L"C:\\Gone\\Tavimo.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path.begin(), c.path.end()));
    EXPECT_TRUE(LongForm(c.path, longPathOf) == c.longForm);
  }
  // Short names reach the VirtualStore copy of the long ones.
  const std::wstring folders[] = {L"C:\\Program Files (x86)"};
  EXPECT_EQ(VirtualStoreCopy(LongForm(L"C:\\PROGRA~2\\TAVIMO\\Tavimo.ini", longPathOf),
                             L"C:\\Users\\u\\AppData\\Local", folders),
            L"C:\\Users\\u\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini");
}
}  // namespace
