#pragma once

#include <windows.h>

// The system's codes the adapter tells apart, each group once: the waits, the reads and the words
// for a code (messages/win32/SystemErrorText_win32.cpp) all use these.

// Another program has the file open, locked or mapped, or its name is pending deletion.
inline bool IsInUseCode(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_DELETE_PENDING || code == ERROR_USER_MAPPED_FILE;
}

// The file, or a folder on its path, does not exist.
inline bool IsMissingCode(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// STATUS_DELETE_PENDING, the status behind access denied (5) for a name whose file was removed
// while another program still has it open (ntstatus.h, whose names clash with windows.h's).
inline constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

inline bool IsAccessDeniedCode(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_NETWORK_ACCESS_DENIED;
}

// The drive failed, or is gone.
inline bool IsDeviceCode(DWORD code) {
  switch (code) {
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

// The network folder cannot be reached, or stopped answering.
inline bool IsNetworkCode(DWORD code) {
  switch (code) {
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NET_NAME:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
      return true;
    default:
      return false;
  }
}

// Memory, or a quota of the system's, ran out.
inline bool IsOutOfMemoryCode(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_NO_SYSTEM_RESOURCES || code == ERROR_COMMITMENT_LIMIT ||
         code == ERROR_NOT_ENOUGH_QUOTA;
}
