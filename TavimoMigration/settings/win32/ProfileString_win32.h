#pragma once

#include <windows.h>

#include <string>

#include "settings/win32/WinCalls_win32.h"

// The first buffer a value is read into, and the largest: with a larger one Windows returns
// lengths modulo 65,536, so a longer value could not be told from a short one.
inline constexpr DWORD kFirstProfileBuffer = 1024;
inline constexpr DWORD kLargestProfileBuffer = 65536;

// The key's whole value as read. A missing file, section or key reads as the empty text. Throws
// SettingsFileError when the value comes close to filling even the largest buffer (it may have
// been cut), and when the routine reports that it could not open or read the file (it then
// returns the empty text, as for a missing key).
// The routine is the table's (calls): tests stand in for Windows where Wine behaves otherwise
// (values of 65,536 characters or more) and for failures that cannot be caused at will.
std::wstring ReadProfileString(const WinCalls& calls, const std::wstring& section,
                               const std::wstring& key, const std::wstring& path);
