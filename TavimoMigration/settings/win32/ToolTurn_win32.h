#pragma once

#include <windows.h>

// Copies of the tool take turns on the settings file, each operation from its opening to its
// end, so that none uses or removes another's copies: in the Global\ namespace, so that runs in
// other logon sessions (another user, a remote desktop) take turns too. Held from construction
// (waiting for another copy's turn to end) to destruction.
class ToolTurn {
 public:
  // How long a run waits for the turn, in milliseconds: long enough for another copy's operation
  // on a large file, and bounded, since any program may hold the mutex: a run then fails as held
  // by another program rather than wait for ever with no window.
  static constexpr DWORD kLongestWait = 15000;

  ToolTurn();
  ToolTurn(const ToolTurn&) = delete;
  ToolTurn& operator=(const ToolTurn&) = delete;
  ~ToolTurn();

 private:
  HANDLE mutex_;
};
