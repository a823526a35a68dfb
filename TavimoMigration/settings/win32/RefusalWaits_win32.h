#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "settings/SettingsFailure.h"

// The wait while another program (a virus scanner, the indexer, a sync client) holds the settings
// file or one of its copies for a moment: the one way a refused call is made again.

// How long an operation waits in all, in milliseconds of time spent (the refused tries with the
// sleeps between them), and how long it sleeps between two tries.
inline constexpr DWORD kLongestWait = 2000;
inline constexpr DWORD kWaitStep = 50;

// How access denied (5) is taken. Windows refuses so every opening of a name pending deletion (a
// file removed while a scanner still has it open), which is waited out; any other is the access
// rules' answer, which no wait changes, and is reported at once. A rename over a file is also
// refused so while another program has that file open (where the system cannot replace an open
// file): opening the file for deletion tells the two apart.
enum class Denial {
  Final,
  RenameOver,
};

// Whether a call refused with this code may succeed a moment later: another program holds the
// file briefly, or a name is pending deletion (see Denial; path: the file refused).
bool IsBriefRefusal(DWORD error, const std::wstring& path, Denial denial);

// The waits of one operation, about kLongestWait in all, or of one turn (ToolTurn_win32.h).
class RefusalWaits {
 public:
  // longest: the wait in all, in milliseconds of time spent; outlasted: the failure of a refusal
  // that outlasts it.
  explicit RefusalWaits(DWORD longest = kLongestWait,
                        FailureKind outlasted = FailureKind::HeldByAnotherProgram)
      : longest_(longest), outlasted_(outlasted) {}

  // Makes call() (the system's code, ERROR_SUCCESS when done) again while it is refused briefly
  // and time is left; returns its last code. A brief refusal that outlasts the wait fails the
  // operation (HeldByAnotherProgram, unless told otherwise), with its code.
  template <typename Call>
  DWORD Retry(const std::wstring& path, Call call, Denial denial = Denial::Final) {
    Tries tries;
    for (;;) {
      tries.lastStarted = Now();
      const DWORD error = call();
      if (!TryAgain(tries, error, path, denial)) {
        return error;
      }
    }
  }

 private:
  // The tries of one call, each started at lastStarted.
  struct Tries {
    ULONGLONG lastStarted = 0;
    std::optional<ULONGLONG> refusedSince{};  // the start of the first refused try
  };
  static ULONGLONG Now();
  // After a try that ended with error: whether to try again, once the wait between two tries is
  // over; a brief refusal past the operation's time fails it.
  bool TryAgain(Tries& tries, DWORD error, const std::wstring& path, Denial denial);
  DWORD longest_;
  FailureKind outlasted_;
  ULONGLONG spent_ = 0;  // by the waits of the operation's earlier calls
};
