#include <cstdio>

#include "ConfirmAndRun.h"
#include "prompt/posix/TerminalPrompt_posix.h"
#include "settings/SettingsFileBesideExecutable.h"

// Command-line arguments are not read: the tool has nothing to be told.
int main() {
  TerminalPrompt prompt(stdin, stdout, stderr);
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
