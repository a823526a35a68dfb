#include "settings/win32/FileMetadata_win32.h"

#include <aclapi.h>

#include <vector>

#include "settings/SettingsFailure.h"
#include "settings/win32/DesktopUser_win32.h"
#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/SystemCodes_win32.h"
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

// Gives the new file the old one's owner, where this process may set it (an administrator's run
// may name any owner, another only itself), and the rules again for that owner: after an elevated
// save in a folder that gives the files' creators their rights, the user keeps writing the file.
// Not setting them is no failure: the content is saved all the same, a standard user cannot hand
// a file to anyone else, and the new file then has what any file this process makes there has.
void CarryOwner(PSECURITY_DESCRIPTOR from, HANDLE to) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorOwner(from, &owner, &defaulted) && owner && !MadeOwnedBy(owner) &&
      GetSecurityDescriptorDacl(from, &present, &dacl, &defaulted) &&
      GetSecurityDescriptorControl(from, &control, &revision)) {
    Calls().SetOwner(to, owner, dacl, control & SE_DACL_PROTECTED);
  }
}

}  // namespace

std::optional<AccessRules> RulesToCarry(const std::wstring& path) {
  const Handle file(Calls().CreateFileW(path.c_str(), READ_CONTROL, kShareAll, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL));
  if (!file.valid() && IsMissingCode(GetLastError())) {
    return std::nullopt;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!file.valid() || !Calls().GetSecurityInfo(file.get(), &dacl, &descriptor)) {
    ThrowSystemFailure(GetLastError());
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const auto* bytes = static_cast<const unsigned char*>(descriptor);
  AccessRules rules{{bytes, bytes + GetSecurityDescriptorLength(descriptor)},
                    HasExplicitRules(dacl, control)};
  LocalFree(descriptor);
  return rules;
}

void CarryMetadata(const std::wstring& from, HANDLE to, const std::optional<AccessRules>& rules) {
  // The attributes a file may be given by handle; a read-only file is never replaced.
  constexpr DWORD kCarried =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const Handle old(Calls().CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL));
  FILE_BASIC_INFO oldInfo = {};
  if (!old.valid() || !Calls().GetFileBasicInfo(old.get(), &oldInfo)) {
    ThrowSystemFailure(GetLastError());
  }

  // A self-relative descriptor, as GetSecurityInfo gives it: its parts lie within its bytes.
  auto* descriptor = rules ? const_cast<unsigned char*>(rules->descriptor.data()) : nullptr;
  if (descriptor) {
    CarryOwner(descriptor, to);  // through a handle of its own
  }
  if (descriptor && rules->own) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    if (!Calls().SetSecurityInfo(to, dacl, control & SE_DACL_PROTECTED)) {
      ThrowSystemFailure(GetLastError());
    }
  }

  // The archive attribute is set: the content changed, and backups must take the file again.
  FILE_BASIC_INFO newInfo = {};
  newInfo.CreationTime = oldInfo.CreationTime;
  newInfo.FileAttributes = (oldInfo.FileAttributes & kCarried) | FILE_ATTRIBUTE_ARCHIVE;
  if (!Calls().SetFileBasicInfo(to, &newInfo)) {
    ThrowSystemFailure(GetLastError());
  }
}
