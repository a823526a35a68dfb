#include <windows.h>

#include "ConfirmAndRun.h"
#include "prompt/win32/MessageBoxPrompt_win32.h"
#include "settings/SettingsFileBesideExecutable.h"
#include "win32/DllSearch_win32.h"

// The four arguments of the desktop entry are not used: the tool has nothing to be told.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();
  MessageBoxPrompt prompt;
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
