#pragma once

#include <windows.h>

// The system's codes the adapter tells apart, each group once: the waits, the reads and the words
// for a code all use these.

// Another program has the file open, locked or mapped, or its name is pending deletion.
inline bool IsInUseCode(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_DELETE_PENDING || code == ERROR_USER_MAPPED_FILE;
}

// The file, or a folder on its path, does not exist.
inline bool IsMissingCode(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}
