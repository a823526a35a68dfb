// Where each setup saves, and how paths are compared. Wine has no UAC and no elevation: the
// decision is a pure function of what the adapter finds out, and each setup is a row.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <optional>
#include <string>
#include <string_view>

#include "settings/win32/AccessRules_win32.h"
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
  // The desktop's user's copy, where an administrator's password was typed over it.
  const std::wstring otherUsersCopy =
      L"C:\\Users\\佐藤\\AppData\\Local\\VirtualStore\\Program Files (x86)\\Tavimo\\Tavimo.ini";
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
      // Elevated through UAC, Windows virtualizes nothing: the file is written, while the
      // utility, started from the desktop, reads the desktop's user's copy, which the message
      // names (or, where that copy cannot be told, the file).
      {"elevated (its own user's consent), with a VirtualStore copy: refused",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.refused = FailureKind::ElevatedOverVirtualStore, .shown = copy}},
      {"elevated (its own user's consent), no VirtualStore copy: the file itself",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"elevated as another administrator over a standard user's desktop, that user's copy "
       "there: refused, naming it",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = otherUsersCopy,
        .copyExists = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.refused = FailureKind::ElevatedOverVirtualStore, .shown = otherUsersCopy}},
      {"elevated as another administrator, no copy of the desktop's user: the file itself",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = otherUsersCopy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"elevated, whether the desktop's user has a copy cannot be told: refused",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .copyUnknown = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.refused = FailureKind::ElevatedCopyUnknown, .shown = file}},
      // The utility set to run as administrator reads the file itself, copy or not.
      {"elevated, the utility too, a copy there: the file the utility reads",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .utilityElevated = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"elevated, the utility too, no copy: the file",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .virtualStoreCopy = copy,
        .utilityElevated = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"elevated, the utility too, the desktop's copy cannot be told: the file",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .copyUnknown = true,
        .utilityElevated = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"virtualized, the utility elevated, a copy there: refused, naming the file it reads",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .utilityElevated = true,
        .fileExists = true},
       {.refused = FailureKind::UtilityElevated, .shown = file}},
      {"virtualized, the utility elevated, no copy, the file not writable: refused",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .utilityElevated = true,
        .fileExists = true},
       {.refused = FailureKind::UtilityElevated, .shown = file}},
      {"virtualized, the utility elevated, the file writable: the file, as the utility's",
       {.file = file,
        .virtualized = true,
        .virtualStoreCopy = copy,
        .utilityElevated = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file, .mayBeRedirected = true}},
      // UAC off: an administrator is elevated, yet nothing is virtualized for anyone, and the
      // utility reads the file; a copy left from before is read by nobody.
      {"UAC off, an administrator, a stale copy there: the file",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeDefault,
        .virtualStoreCopy = copy,
        .copyExists = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      {"UAC off, an administrator, no copy: the file",
       {.file = file,
        .elevated = true,
        .elevationType = TokenElevationTypeDefault,
        .virtualStoreCopy = copy,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = file, .source = file, .target = file}},
      // A link that users other than the administrators may have put there is not followed
      // with an administrator's rights.
      {"elevated, a symbolic link in a folder others may change: refused",
       {.file = ownFolder,
        .linkTarget = synced,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .folderOpenToOthers = true},
       {.refused = FailureKind::LinkInOpenFolder, .shown = ownFolder}},
      {"UAC off, an administrator, a symbolic link in a folder others may change: refused",
       {.file = ownFolder,
        .linkTarget = synced,
        .elevated = true,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .folderOpenToOthers = true},
       {.refused = FailureKind::LinkInOpenFolder, .shown = ownFolder}},
      {"elevated, a symbolic link in a folder only administrators may change: followed",
       {.file = ownFolder,
        .linkTarget = synced,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true},
       {.shown = ownFolder, .source = synced, .target = synced}},
      {"not elevated, a symbolic link in a folder others may change: followed with the user's "
       "rights",
       {.file = ownFolder,
        .linkTarget = synced,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .folderOpenToOthers = true},
       {.shown = ownFolder, .source = synced, .target = synced}},
      {"elevated, not a link, in a folder others may change: the file",
       {.file = ownFolder,
        .elevated = true,
        .elevationType = TokenElevationTypeFull,
        .fileExists = true,
        .mayWriteFile = true,
        .mayReplaceInFolder = true,
        .folderOpenToOthers = true},
       {.shown = ownFolder, .source = ownFolder, .target = ownFolder}},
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

// An elevated run follows a link only in a folder where nobody but the administrators (and the
// run's own account, an administrator) may have put it: the folder's owner and every allow entry
// that applies to the folder itself are judged.
// (Rules written as Windows writes them: BA administrators, SY the system, AU authenticated users,
// BU users, WD everyone, OW the owner's rights, CO the creator of a child; FA all, 0x1301bf
// modify, FR read, GW generic write, WD the right to change the rules; OICI inherited by children,
// IO for children only.)
TEST(PlanSaveTest, FoldersThatOthersMayChangeAreToldByTheirOwnerAndAllowEntries) {
  const std::wstring trustedInstaller =
      L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  // This elevated run's own account: an administrator.
  const std::wstring self = L"S-1-5-21-1004336348-1177238915-682003330-500";
  PSID administrator = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(self.c_str(), &administrator));
  const struct {
    const char* name;
    std::wstring rules;
    bool othersMayChange;
  } cases[] = {
      {"owned by this run's own account", L"O:" + self + L"D:(A;;FA;;;" + self + L")(A;;FR;;;BU)",
       false},
      {"a program folder: users read",
       L"O:" + trustedInstaller + L"D:PAI(A;OICI;FA;;;" + trustedInstaller +
           L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
       false},
      {"owned by the administrators, users read", L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", false},
      {"a folder made under the drive's root: authenticated users may modify",
       L"O:BAD:(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)", true},
      {"users may add files", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", true},
      {"users may remove files", L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;BU)", true},
      {"everyone may write (generic)", L"O:BAD:(A;;FA;;;BA)(A;;GW;;;WD)", true},
      {"users may change the rules", L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", true},
      {"users may only make folders and read", L"O:BAD:(A;;FA;;;BA)(A;;0x1200ad;;;BU)", false},
      {"one user may write, named", L"O:BAD:(A;;FA;;;BA)(A;;FA;;;" + user + L")", true},
      {"users may write what it holds, not the folder itself",
       L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)(A;OICIIO;GA;;;CO)", false},
      {"the owner's rights, the owner an administrator", L"O:BAD:(A;;FA;;;OW)(A;;FR;;;BU)", false},
      {"owned by a user", L"O:" + user + L"D:(A;;FA;;;BA)(A;;FR;;;BU)", true},
      {"owned by the system, users denied", L"O:SYD:(D;;FA;;;BU)(A;;FA;;;SY)", false},
      {"no rules at all", L"O:BA", true},
      {"an empty list: nobody", L"O:BAD:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PSECURITY_DESCRIPTOR rules = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        c.rules.c_str(), SDDL_REVISION_1, &rules, nullptr));
    EXPECT_EQ(OthersMayChange(rules, administrator), c.othersMayChange);
    LocalFree(rules);
  }
  // Not knowing this run's account, its folder is another's.
  PSECURITY_DESCRIPTOR ownFolder = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      (L"O:" + self + L"D:(A;;FA;;;BA)").c_str(), SDDL_REVISION_1, &ownFolder, nullptr));
  EXPECT_TRUE(OthersMayChange(ownFolder, nullptr));
  LocalFree(ownFolder);
  // A null list of rules, as a file system without them answers: everyone may do everything.
  SECURITY_DESCRIPTOR nullList;
  PSID administrators = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &administrators));
  ASSERT_TRUE(InitializeSecurityDescriptor(&nullList, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&nullList, administrators, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&nullList, TRUE, nullptr, FALSE));
  EXPECT_TRUE(OthersMayChange(&nullList, administrator));
  LocalFree(administrators);
  LocalFree(administrator);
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
