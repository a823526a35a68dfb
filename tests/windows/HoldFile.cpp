// Holds a file open without sharing it, as another program may, until a second file appears: for
// the end-to-end test of a settings file that cannot be opened (tests/windows/failure_boxes.sh).
// Prints "held" once the file is open.
//
//   HoldFile.exe <file to hold> <file whose appearance releases it>
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: HoldFile <file> <release file>\n", stderr);
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
    Sleep(50);
  }
  CloseHandle(file);
  return 0;
}
