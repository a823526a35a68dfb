#include "settings/win32/SavePlan_win32.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "settings/win32/AccessRules_win32.h"
#include "settings/win32/DesktopUser_win32.h"
#include "settings/win32/FinalPath_win32.h"
#include "settings/win32/SystemCodes_win32.h"
#include "settings/win32/VirtualStore_win32.h"
#include "settings/win32/WinCalls_win32.h"
#include "settings/win32/WinPath_win32.h"

namespace {

// Where the operation's copies go when the save is made beside target.
SavePlan Beside(std::wstring shown, std::wstring source, const std::wstring& target) {
  return {std::nullopt,
          std::move(shown),
          SaveMethod::Replace,
          std::move(source),
          target,
          target + std::wstring(kCopySuffix),
          target + std::wstring(kReplacementSuffix),
          false};
}

// The process's token's answer of one DWORD (a flag, an elevation type); 0 when unknown.
DWORD TokenAnswer(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  if (!Calls().OpenProcessToken(TOKEN_QUERY, &token)) {
    return 0;
  }
  DWORD answer = 0;
  DWORD size = 0;
  const BOOL known = Calls().GetTokenInformation(token, what, &answer, sizeof answer, &size);
  Calls().CloseHandle(token);
  return known ? answer : 0;
}

bool TokenSays(TOKEN_INFORMATION_CLASS what) {
  return TokenAnswer(what) != 0;
}

// Whether the access rules of target let this process have access to it without Windows
// redirecting the access. Checked with AccessCheck: trying to open the file for writing would
// itself make the VirtualStore copy. When the answer is unknown, the access is taken as allowed.
// The answer is the local token's under the rules as the file system shows them: right for what
// Windows virtualizes, which is local; not for a network share, which judges by its own.
bool ProcessMay(const std::wstring& target, DWORD access) {
  constexpr SECURITY_INFORMATION kWanted =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  Calls().GetFileSecurityW(target.c_str(), kWanted, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  HANDLE process = nullptr;
  HANDLE token = nullptr;
  if (needed == 0 ||
      !Calls().GetFileSecurityW(target.c_str(), kWanted, descriptor.data(), needed, &needed) ||
      !Calls().OpenProcessToken(TOKEN_QUERY | TOKEN_DUPLICATE, &process)) {
    return true;
  }
  const BOOL duplicated = Calls().DuplicateToken(process, &token);
  Calls().CloseHandle(process);
  if (!duplicated) {
    return true;
  }
  BOOL allowed = FALSE;
  const BOOL checked = Calls().AccessCheck(descriptor.data(), token, access, &allowed);
  Calls().CloseHandle(token);
  return !checked || allowed;
}

// Which VirtualStore copy the utility reads, and whether it runs as administrator. A run elevated
// through UAC asks about the desktop's user, who starts the utility; any other, about its own
// user (the copy counts only where it is virtualized). Where the desktop's user or their copy
// cannot be told, the copy is unknown.
void FindTheUtilitysCopy(SaveSituation& s) {
  const std::wstring folder = FolderOf(s.file);
  if (s.elevationType != TokenElevationTypeFull) {
    s.virtualStoreCopy = VirtualStoreCopyOf(s.file);
    s.copyExists = s.virtualStoreCopy && Calls().GetFileAttributesW(s.virtualStoreCopy->c_str()) !=
                                             INVALID_FILE_ATTRIBUTES;
    s.utilityElevated =
        s.virtualized && s.virtualStoreCopy && ProgramRunsAsAdministrator(folder, std::nullopt);
    return;
  }
  if (!InVirtualizedFolder(s.file)) {
    return;
  }
  const std::optional<std::wstring> user = DesktopUser();
  s.virtualStoreCopy = VirtualStoreCopyFor(s.file, user ? LocalAppDataOf(*user) : L"");
  if (!s.virtualStoreCopy) {
    s.copyUnknown = true;
    return;
  }
  s.copyExists = Calls().GetFileAttributesW(s.virtualStoreCopy->c_str()) != INVALID_FILE_ATTRIBUTES;
  s.copyUnknown = !s.copyExists && !IsMissingCode(GetLastError());
  s.utilityElevated = ProgramRunsAsAdministrator(folder, user);
}

// Whether users other than the administrators (this elevated run's own account among them) may
// change which files folder holds; so taken when its rules cannot be read.
bool FolderOpenToOthers(const std::wstring& folder) {
  constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  Calls().GetFileSecurityW(folder.c_str(), kWanted, nullptr, 0, &needed);
  std::vector<unsigned char> rules(needed);
  if (needed == 0 ||
      !Calls().GetFileSecurityW(folder.c_str(), kWanted, rules.data(), needed, &needed)) {
    return true;
  }
  std::vector<unsigned char> user = OwnTokenAnswer(TokenUser);
  return OthersMayChange(
      rules.data(), user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

// The name of the version an in-place save of file keeps: the same for every spelling of its path
// that differs only in case, as the file system compares names.
std::wstring KeptName(const std::wstring& file) {
  std::wstring upper(file);
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  std::uint32_t hash = 2166136261u;  // FNV-1a, over the path's UTF-16 LE bytes
  for (const wchar_t unit : upper) {
    for (const unsigned byte : {unit & 0xFFu, (unit >> 8) & 0xFFu}) {
      hash = (hash ^ byte) * 16777619u;
    }
  }
  std::wstring name = NameOf(file) + L'.';
  for (int shift = 28; shift >= 0; shift -= 4) {
    name += L"0123456789ABCDEF"[(hash >> shift) & 0xFu];
  }
  return name + L".ini";
}

std::wstring TempFolder() {
  const std::wstring folder =
      GrownToFit([](wchar_t* buffer, DWORD size) { return Calls().GetTempPathW(size, buffer); });
  return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

}  // namespace

SavePlan PlanSave(const SaveSituation& s, std::wstring_view tempFolder) {
  const std::wstring& written = s.linkTarget ? *s.linkTarget : s.file;
  SavePlan plan = Beside(s.file, written, written);
  // Windows redirects only a virtualized process, and only in the folders it protects.
  const bool virtualizing = s.virtualized && s.virtualStoreCopy;
  if (s.brokenLink) {
    plan.refused = FailureKind::BrokenLink;
    return plan;
  }
  if (s.elevated && s.linkTarget && s.folderOpenToOthers) {
    // Another user may have made the link, or put it in the file's place, to lead an
    // administrator's writes to a file that only administrators may write.
    plan.refused = FailureKind::LinkInOpenFolder;
    return plan;
  }
  if (s.elevationType == TokenElevationTypeFull && !s.utilityElevated &&
      (s.copyExists || s.copyUnknown)) {
    // The utility, started from the desktop, reads the copy (or may): the file the elevated run
    // would write is not the one it reads. The message names the copy, the file to back up and
    // to look at; or, not knowing it, the file.
    plan.refused =
        s.copyExists ? FailureKind::ElevatedOverVirtualStore : FailureKind::ElevatedCopyUnknown;
    plan.shown = s.copyExists ? *s.virtualStoreCopy : s.file;
    return plan;
  }
  // A read-only file is not virtualized (an administrator could not write it either); a write
  // that its access rules forbid is, but only for a virtualized process in a protected folder.
  const bool redirected =
      virtualizing && (s.copyExists || (s.fileExists && !s.readOnly && !s.mayWriteFile) ||
                       (!s.fileExists && !s.mayReplaceInFolder));
  if (redirected && s.utilityElevated) {
    // The utility, run as administrator, reads the file, and Windows would give this run the copy.
    plan.refused = FailureKind::UtilityElevated;
    return plan;
  }
  if (redirected) {
    // The copy's folder is the user's own: the replacement is made there, from the file's bytes
    // while the copy is missing, and becomes the copy only when renamed.
    const std::wstring& copy = *s.virtualStoreCopy;
    plan = Beside(copy, s.copyExists ? copy : s.file, copy);
  } else if (s.fileExists && s.readOnly) {
    plan.refused = FailureKind::ReadOnlyFile;
    return plan;
  }
  // Elsewhere the access check is not asked: the copy is made beside the file, and the system's
  // refusal of it (or, later, of the file's own write) is the answer.
  const bool replaceable =
      (redirected || !virtualizing || s.mayReplaceInFolder) && !s.newFileRefused;
  if (!replaceable || (virtualizing && s.newFileRedirected) ||
      plan.replacement.size() > kLongestProfilePath) {
    // Through the file's own path, Windows redirecting as it would.
    const std::wstring inTemp = std::wstring(tempFolder) + NameOf(written);
    plan.method = SaveMethod::InPlace;
    plan.source = written;
    plan.target = written;
    plan.copy = inTemp + std::wstring(kCopySuffix);
    plan.replacement = inTemp + std::wstring(kReplacementSuffix);
  }
  plan.mayBeRedirected = virtualizing && !redirected && plan.method == SaveMethod::Replace;
  plan.kept = std::wstring(tempFolder) + KeptName(written);
  return plan;
}

SavePlan FindSavePlan(const std::wstring& path, NewFileBeside newFile) {
  SaveSituation situation;
  situation.newFileRedirected = newFile == NewFileBeside::Redirected;
  situation.newFileRefused = newFile == NewFileBeside::Refused;
  situation.file = LongForm(path, LongPathName);
  if (situation.file.size() > kLongestProfilePath) {
    situation.file = path;  // reached through its short names, which the routines can open
  }
  const std::wstring& file = situation.file;
  const FileKind kind = KindOf(file);
  situation.brokenLink = kind.brokenLink;
  situation.linkTarget = kind.linkTarget;
  const std::wstring& written = kind.linkTarget ? *kind.linkTarget : file;
  const DWORD attributes = Calls().GetFileAttributesW(written.c_str());
  situation.fileExists = attributes != INVALID_FILE_ATTRIBUTES;
  situation.readOnly = situation.fileExists && (attributes & FILE_ATTRIBUTE_READONLY);
  situation.mayWriteFile =
      situation.fileExists && !situation.readOnly && ProcessMay(written, FILE_GENERIC_WRITE);
  const std::wstring folder = FolderOf(written);
  situation.mayReplaceInFolder = ProcessMay(folder, FILE_ADD_FILE) &&
                                 (!situation.fileExists || ProcessMay(folder, FILE_DELETE_CHILD) ||
                                  ProcessMay(written, DELETE));
  situation.virtualized = TokenSays(TokenVirtualizationEnabled);
  situation.elevated = TokenSays(TokenElevation);
  const DWORD elevationType = TokenAnswer(TokenElevationType);
  situation.elevationType =
      elevationType ? static_cast<TOKEN_ELEVATION_TYPE>(elevationType) : TokenElevationTypeDefault;
  FindTheUtilitysCopy(situation);
  situation.folderOpenToOthers =
      situation.elevated && kind.linkTarget && FolderOpenToOthers(FolderOf(file));
  return PlanSave(situation, TempFolder());
}
