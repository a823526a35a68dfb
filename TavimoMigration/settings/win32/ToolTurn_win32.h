#pragma once

#include <windows.h>

// Copies of the tool take turns on the settings file, each operation from its opening to its
// end, so that none uses or removes another's copies: in the Global\ namespace, so that runs in
// other logon sessions (another user, a remote desktop) take turns too. Held from construction
// (waiting for another copy's turn to end) to destruction.
class ToolTurn {
 public:
  ToolTurn();
  ToolTurn(const ToolTurn&) = delete;
  ToolTurn& operator=(const ToolTurn&) = delete;
  ~ToolTurn();

 private:
  HANDLE mutex_;
};
