#include <windows.h>

#include "ConfirmAndRun.h"
#include "prompt/win32/MessageBoxPrompt_win32.h"
#include "settings/SettingsFileBesideExecutable.h"

// The tool's entry point without RestrictDllSearchToSystemFolder: the control of the planted-DLL
// test, which must load the planted copies where the tool loads none.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxPrompt prompt;
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
