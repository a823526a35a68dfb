#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A token's answer of variable size (its user, its default owner) as GetTokenInformation gives
// it; empty when it cannot be asked.
std::vector<unsigned char> TokenAnswerOf(HANDLE token, TOKEN_INFORMATION_CLASS what);

// The same of this process's own token.
std::vector<unsigned char> OwnTokenAnswer(TOKEN_INFORMATION_CLASS what);

// The user whose desktop the process runs on, the one who starts the utility from it. A run
// elevated through UAC is not virtualized, and may be another account's (an administrator's
// password typed over a standard user's desktop), while the utility started from the desktop
// reads that user's VirtualStore copy: the shell's token names that user. (The elevated token's
// linked token would not: after another administrator's password it is that administrator's own.)

// The desktop's user's security identifier as text ("S-1-5-21-..."); nothing when there is no
// shell (another shell, a service's desktop) or its process or token cannot be asked.
std::optional<std::wstring> DesktopUser();

// The local application data folder, where Windows keeps the VirtualStore, of the user sid:
// "AppData\Local" in the profile folder that the profile list holds for it (readable by every
// account, unlike that user's environment or registry hive, and through ADVAPI32 alone; that
// folder cannot be redirected). Empty when it cannot be read.
std::wstring LocalAppDataOf(const std::wstring& sid);

// Whether a program in folder (the utility, beside its settings file), other than this one, is
// set to run as administrator (the Compatibility tab's "run this program as an administrator")
// for all users or for the user sid (this process's user when none): the utility then reads and
// writes the file itself, never a VirtualStore copy. A setting that cannot be read counts as not
// set.
bool ProgramRunsAsAdministrator(const std::wstring& folder, const std::optional<std::wstring>& sid);
