#include "settings/win32/FileMetadata_win32.h"

#include <aclapi.h>

#include <vector>

#include "settings/SettingsFailure.h"
#include "settings/win32/DesktopUser_win32.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/WinCalls_win32.h"

namespace {

// Access rules set on the file itself, or protected from inheritance: those it only inherits, the
// new file inherits from the same folder.
bool HasExplicitRules(PACL dacl, SECURITY_DESCRIPTOR_CONTROL control) {
  if (control & SE_DACL_PROTECTED) {
    return true;
  }
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE)) {
      return true;
    }
  }
  return false;
}

// Whether the files this process makes are owner's: its token's default owner (unknown: not).
bool MadeOwnedBy(PSID owner) {
  std::vector<unsigned char> answer = OwnTokenAnswer(TokenOwner);
  return !answer.empty() && EqualSid(reinterpret_cast<TOKEN_OWNER*>(answer.data())->Owner, owner);
}

// Gives the new file the old one's owner, where this process may set it: an administrator's run
// may name any owner, another only itself. Not setting it is no failure: the content is saved
// all the same, a standard user cannot hand a file to anyone else, and the new file then has
// what any file this process makes in the folder has.
bool CarryOwner(PSECURITY_DESCRIPTOR from, HANDLE to) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  return GetSecurityDescriptorOwner(from, &owner, &defaulted) && owner && !MadeOwnedBy(owner) &&
         Calls().SetOwner(to, owner);
}

}  // namespace

void CarryMetadata(const std::wstring& from, HANDLE to) {
  // The attributes a file may be given by handle; a read-only file is never replaced.
  constexpr DWORD kCarried =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const Handle old(Calls().CreateFileW(from.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  FILE_BASIC_INFO oldInfo = {};
  if (!old.valid() || !Calls().GetFileBasicInfo(old.get(), &oldInfo)) {
    ThrowSystemFailure(GetLastError());
  }

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!Calls().GetSecurityInfo(old.get(), &dacl, &descriptor)) {
    ThrowSystemFailure(GetLastError());
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const bool explicitRules = HasExplicitRules(dacl, control);
  // With the owner carried, the rules are given again: the entries inherited from "CREATOR
  // OWNER" are worked out anew for the owner (the user keeps the rights the old file gave them),
  // or stay as made, like the owner, where they cannot be.
  const bool ownerCarried = CarryOwner(descriptor, to);
  const BOOL carried = !(explicitRules || ownerCarried) ||
                       Calls().SetSecurityInfo(to, dacl, control & SE_DACL_PROTECTED) ||
                       !explicitRules;
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  if (!carried) {
    ThrowSystemFailure(error);
  }

  // The archive attribute is set: the content changed, and backups must take the file again.
  FILE_BASIC_INFO newInfo = {};
  newInfo.CreationTime = oldInfo.CreationTime;
  newInfo.FileAttributes = (oldInfo.FileAttributes & kCarried) | FILE_ATTRIBUTE_ARCHIVE;
  if (!Calls().SetFileBasicInfo(to, &newInfo)) {
    ThrowSystemFailure(GetLastError());
  }
}
