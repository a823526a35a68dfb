#include <windows.h>

#include "ConfirmAndRun.h"
#include "MessageBoxPrompt.h"
#include "settings/SettingsPath.h"

// The four arguments of the desktop entry are not used: the tool has nothing to be told.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxPrompt prompt;
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
