#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "settings/win32/FileOperations_win32.h"
#include "settings/win32/SavePlan_win32.h"

// Copies of the tool take turns on the settings file, each operation from its opening to its end,
// so that none uses or removes another's copies. The turn is a lock file beside the operation's
// copies, named as they are: held open, shared with nobody, by the run whose turn it is, and
// removed by Windows when that handle closes, the run's end or a kill alike. It is tied to the
// file and not to a machine: two PCs saving one file on a network share take turns too, and a
// virtualized run's lock is redirected to the VirtualStore as its copies are. No named object
// of the system is used: only who may create files in that folder can hold the turn (and who may
// open the lock, keep it pending deletion once its run ends), and no one can make a run wait
// longer than kLongestTurnWait.
//
// For an in-place save, where no new file can be made beside the file, the copies and the lock
// are in the user's temporary folder: the lock then serialises this user's runs on this PC (any
// Tavimo.ini saved in place, as their copies share names), not runs of another user or PC, which
// write over the same file through copies of their own.

// The lock's name is the settings file's and this; as long as the copies' suffixes, so that it
// fits wherever they fit.
inline constexpr std::wstring_view kLockSuffix = L".TavimoMigration.lck";
static_assert(kLockSuffix.size() == kCopySuffix.size());

// How long a run waits for the turn, in milliseconds: long enough for another copy's operation on
// a large file or a slow share, and bounded, since any program that may open files in the folder
// may hold the lock: a run then fails as TurnHeld rather than wait for ever with no window.
inline constexpr DWORD kLongestTurnWait = 15000;

// Takes the turn on the plan's copies: adds the lock to turns, held until the handle closes, and
// returns 0. A lock another run or program holds, or one pending deletion, is waited for; past
// kLongestTurnWait the operation fails as TurnHeld, with the refusal's code. Any other refusal
// (access denied in a folder the user may not write) is returned at once, for the caller to
// decide on: such a folder takes no copy either.
DWORD TakeTurn(const SavePlan& plan, std::vector<Handle>& turns);
