#include <cstdio>

#include "ConfirmAndRun.h"
#include "SettingsFileBesideExecutable.h"
#include "TerminalPrompt.h"

// Command-line arguments are not read: the tool has nothing to be told.
int main() {
  TerminalPrompt prompt(stdin, stdout, stderr);
  return ConfirmAndRun(prompt, SettingsFileBesideExecutable(), DescribeSystemError);
}
