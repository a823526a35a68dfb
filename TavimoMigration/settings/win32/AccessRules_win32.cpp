#include "settings/win32/AccessRules_win32.h"

#include <sddl.h>

namespace {

bool IsTrustedInstaller(PSID sid) {
  PSID trustedInstaller = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                              &trustedInstaller)) {
    return false;
  }
  const bool same = EqualSid(sid, trustedInstaller);
  LocalFree(trustedInstaller);
  return same;
}

}  // namespace

bool OthersMayChange(PSECURITY_DESCRIPTOR folderRules, PSID administrator) {
  const auto IsAdministration = [administrator](PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinLocalSystemSid) || IsTrustedInstaller(sid) ||
           (administrator && EqualSid(sid, administrator));
  };
  // Adding a file, removing one (a rename is both), and changing the rules or the owner.
  constexpr ACCESS_MASK kChange = FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                  WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(folderRules, &owner, &defaulted) || !owner ||
      !IsAdministration(owner)) {
    return true;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(folderRules, &present, &dacl, &defaulted) || !present || !dacl) {
    return true;  // no rules: everyone may do everything
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
      return true;
    }
    const bool allows =
        ace->AceType == ACCESS_ALLOWED_ACE_TYPE || ace->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    if (!allows || (ace->AceFlags & INHERIT_ONLY_ACE)) {
      continue;
    }
    // The allowed entries that conditions may narrow have the same layout.
    const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // "OWNER RIGHTS" is the owner, already judged; "CREATOR OWNER" only stands for the creator of
    // a child.
    const bool ownerOrCreator =
        IsWellKnownSid(sid, WinCreatorOwnerRightsSid) || IsWellKnownSid(sid, WinCreatorOwnerSid);
    if ((allowed->Mask & kChange) && !ownerOrCreator && !IsAdministration(sid)) {
      return true;
    }
  }
  return false;
}
