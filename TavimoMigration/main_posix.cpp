#include <cstdio>

#include "app/ConfirmAndRun.h"
#include "app/SettingsFileBesideExecutable.h"
#include "prompt/posix/TerminalPrompt_posix.h"

// Command-line arguments are not read: the tool has nothing to be told.
int main() {
  TerminalPrompt prompt(stdin, stdout, stderr);
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
