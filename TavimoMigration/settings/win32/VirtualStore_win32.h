#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Windows redirects the file reads and writes of a process that runs virtualized (a 32-bit
// program without requestedExecutionLevel, run by a user who is not elevated) in the folders it
// protects to a per-user copy, and the utility gets the same copy: that copy is the settings file
// the user must be told of.

// The copy of path in the user's VirtualStore (localAppData\VirtualStore\, then path without its
// drive) when path lies in one of virtualizedFolders (compared as Windows compares names, a
// trailing backslash or not); nothing when it lies in none.
std::optional<std::wstring> VirtualStoreCopy(std::wstring_view path, std::wstring_view localAppData,
                                             std::span<const std::wstring> virtualizedFolders);

// VirtualStoreCopy of path with this user's folders and the folders Windows virtualizes, read
// from the environment: whether or not this process is virtualized.
std::optional<std::wstring> VirtualStoreCopyOf(const std::wstring& path);

// VirtualStoreCopy of path for the user whose local application data folder is localAppData (the
// desktop's user, for an elevated run), in the folders Windows virtualizes.
std::optional<std::wstring> VirtualStoreCopyFor(const std::wstring& path,
                                                const std::wstring& localAppData);

// Whether path lies in a folder Windows virtualizes, for any user.
bool InVirtualizedFolder(const std::wstring& path);
