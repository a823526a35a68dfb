#include <windows.h>

// Stands in for a DLL that a web page dropped beside the tool under the name of a system DLL: when
// any process loads it, it creates "<its own file name>.ran" beside itself and refuses to stay
// loaded, so that the process carries on with what it would have had otherwise.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) {
    return TRUE;
  }
  wchar_t mark[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(module, mark, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    lstrcpyW(mark + length, L".ran");
    CloseHandle(CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  }
  return FALSE;
}
