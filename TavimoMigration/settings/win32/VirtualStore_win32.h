#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/win32/SavePlan_win32.h"

// Windows redirects the file reads and writes of a process that runs virtualized (a 32-bit
// program without requestedExecutionLevel, run by a user who is not elevated) in the folders it
// protects to a per-user copy, and the utility gets the same copy: that copy is the settings file
// the user must be told of.

// The copy of path in the user's VirtualStore (localAppData\VirtualStore\, then path without its
// drive) when path lies in one of virtualizedFolders (compared as Windows compares names, a
// trailing backslash or not); nothing when it lies in none.
std::optional<std::wstring> VirtualStoreCopy(std::wstring_view path, std::wstring_view localAppData,
                                             std::span<const std::wstring> virtualizedFolders);

// How an operation saves the settings file at path in this process: what the process is allowed
// and what Windows would redirect, found out without writing anything, then PlanSave.
// newFileRedirected: a new file made beside the file was found elsewhere (FinalPathOf).
SavePlan FindSavePlan(const std::wstring& path, bool newFileRedirected = false);
