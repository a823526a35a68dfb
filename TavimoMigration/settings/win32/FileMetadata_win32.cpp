#include "settings/win32/FileMetadata_win32.h"

#include <aclapi.h>

#include "settings/SettingsFailure.h"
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
  std::optional<AccessRules> rules;
  if (HasExplicitRules(dacl, control)) {
    const auto* bytes = static_cast<const unsigned char*>(descriptor);
    rules = AccessRules{{bytes, bytes + GetSecurityDescriptorLength(descriptor)}};
  }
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

  if (rules) {
    // A self-relative descriptor, as GetSecurityInfo gives it: its rules lie within its bytes.
    auto* descriptor = const_cast<unsigned char*>(rules->descriptor.data());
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
