// Changes the settings file while the tool works on its copy of it, as the utility or a sync client
// may: for the end-to-end test of another program's change (tests/windows/change_during_save.sh).
// Waits for the copy to appear and opens it without sharing as soon as the tool has no handle on
// it, so that the tool cannot have renamed it yet and its next call on it is refused (and
// retried); writes one key to the settings file with the profile routine, as the utility writes
// its settings; closes the copy. Prints "waiting" once it looks for the copy and "held the copy
// for N ms" when done; fails when the copy does not appear, or is gone before it could be held,
// within a minute. Without a copy it writes the key at once (the expected file is made so).
//
//   ChangeDuringSave.exe <settings file> <section> <key> <value> [<copy>]
#include <windows.h>

#include <cstdio>

namespace {

bool WriteKey(wchar_t** argv) {
  if (!WritePrivateProfileStringW(argv[2], argv[3], argv[4], argv[1])) {
    std::fprintf(stderr, "cannot write the settings file (error %lu)\n", GetLastError());
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 6) {
    std::fputs("usage: ChangeDuringSave <settings file> <section> <key> <value> [<copy>]\n",
               stderr);
    return 2;
  }
  if (argc == 5) {
    return WriteKey(argv) ? 0 : 1;
  }
  std::puts("waiting");
  std::fflush(stdout);
  const ULONGLONG deadline = GetTickCount64() + 60'000;
  bool seen = false;
  HANDLE copy = INVALID_HANDLE_VALUE;
  while (copy == INVALID_HANDLE_VALUE) {
    copy = CreateFileW(argv[5], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (copy != INVALID_HANDLE_VALUE) {
      break;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      seen = true;
    } else if (seen) {
      std::fprintf(stderr, "the copy was gone before it could be held (error %lu)\n", error);
      return 1;
    }
    if (GetTickCount64() > deadline) {
      std::fputs("the copy did not appear\n", stderr);
      return 1;
    }
    Sleep(1);
  }
  const ULONGLONG held = GetTickCount64();
  const bool written = WriteKey(argv);
  const ULONGLONG released = GetTickCount64();
  CloseHandle(copy);
  if (!written) {
    return 1;
  }
  std::printf("held the copy for %llu ms\n", released - held);
  return 0;
}
