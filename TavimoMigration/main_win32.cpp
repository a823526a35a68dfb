#include <windows.h>

#include "ConfirmAndRun.h"
#include "DllSearch_win32.h"
#include "MessageBoxPrompt.h"
#include "SettingsFileBesideExecutable.h"

// The four arguments of the desktop entry are not used: the tool has nothing to be told.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();
  MessageBoxPrompt prompt;
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
