#pragma once

#include <windows.h>

#include <string>

#include "settings/SettingsFailure.h"

// The wait while another program (a virus scanner, the indexer, a sync client) holds the settings
// file or one of its copies for a moment: the one way a refused call is made again.

// How long an operation waits in all, in milliseconds, and between two tries.
inline constexpr DWORD kLongestWait = 2000;
inline constexpr DWORD kWaitStep = 50;

// Whether a call refused with this code may succeed a moment later: another program holds the
// file briefly, or a name is pending deletion. Access denied is one only where the file at path is
// not read-only; a code that says the file is gone never is.
bool IsBriefRefusal(DWORD error, const std::wstring& path);

// The waits of one operation, about kLongestWait in all, or of one turn (ToolTurn_win32.h).
class RefusalWaits {
 public:
  // longest: the wait in all, in milliseconds; outlasted: the failure of a refusal that outlasts
  // it.
  explicit RefusalWaits(DWORD longest = kLongestWait,
                        FailureKind outlasted = FailureKind::HeldByAnotherProgram)
      : longest_(longest), outlasted_(outlasted) {}

  // Makes call() (the system's code, ERROR_SUCCESS when done) again while it is refused briefly
  // and time is left; returns its last code. A brief refusal that outlasts the wait fails the
  // operation (HeldByAnotherProgram, unless told otherwise), with its code.
  template <typename Call>
  DWORD Retry(const std::wstring& path, Call call) {
    for (;;) {
      const DWORD error = call();
      if (error == ERROR_SUCCESS || !IsBriefRefusal(error, path)) {
        return error;
      }
      Wait(error);
    }
  }

 private:
  void Wait(DWORD error);
  DWORD longest_;
  FailureKind outlasted_;
  DWORD waited_ = 0;
};
