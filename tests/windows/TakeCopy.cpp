// Takes the tool's working copy away the moment it appears, as a second run elsewhere, a temp
// cleaner or a sync client may: for tests/windows/hostile_copy.sh. Waits (up to a minute) for the
// copy to appear, then removes it ("remove") or cuts it to nothing ("empty") as soon as the system
// lets it (calls refused while the tool holds it are made again at once), once. Prints what it did
// ("removed the copy", "emptied the copy"); fails when the copy never appeared.
//
//   TakeCopy.exe <copy> remove|empty
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

bool Emptied(const wchar_t* copy) {
  const HANDLE file =
      CreateFileW(copy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const BOOL cut = SetEndOfFile(file);
  CloseHandle(file);
  return cut;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool remove = argc == 3 && std::wcscmp(argv[2], L"remove") == 0;
  if (argc != 3 || (!remove && std::wcscmp(argv[2], L"empty") != 0)) {
    std::fputs("usage: TakeCopy <copy> remove|empty\n", stderr);
    return 2;
  }
  std::puts("waiting");
  std::fflush(stdout);
  const ULONGLONG deadline = GetTickCount64() + 60'000;
  while (GetTickCount64() < deadline) {
    if (remove ? DeleteFileW(argv[1]) != FALSE : Emptied(argv[1])) {
      std::puts(remove ? "removed the copy" : "emptied the copy");
      return 0;
    }
  }
  std::fputs("the copy did not appear\n", stderr);
  return 1;
}
