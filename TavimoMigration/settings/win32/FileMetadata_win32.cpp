#include "settings/win32/FileMetadata_win32.h"

#include <aclapi.h>

#include "settings/SettingsFailure.h"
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
  const BOOL carried = !HasExplicitRules(dacl, control) ||
                       Calls().SetSecurityInfo(to, dacl, control & SE_DACL_PROTECTED);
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
