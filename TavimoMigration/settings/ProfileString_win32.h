#pragma once

#include <windows.h>

#include <optional>
#include <string>

// GetPrivateProfileStringW's signature. The reading helper takes the routine as a parameter so
// that tests can stand in for Windows where Wine behaves otherwise (values of 65,536 characters
// or more).
using ProfileStringReader = DWORD(WINAPI*)(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText,
                                           LPWSTR buffer, DWORD size, LPCWSTR path);

// The first buffer a value is read into, and the largest: with a larger one Windows returns
// lengths modulo 65,536, so a longer value could not be told from a short one.
inline constexpr DWORD kFirstProfileBuffer = 1024;
inline constexpr DWORD kLargestProfileBuffer = 65536;

// The key's whole value as read, or nothing when it comes close to filling even the largest
// buffer (it may have been cut). A missing file, section or key reads as the empty text.
std::optional<std::wstring> ReadProfileString(ProfileStringReader read, const std::wstring& section,
                                              const std::wstring& key, const std::wstring& path);
