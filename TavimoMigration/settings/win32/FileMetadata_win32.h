#pragma once

#include <windows.h>

#include <string>

// Gives the held new file what the file at from has that a replacement would lose: its
// attributes (and the archive attribute: the content changed), its explicit access rules (where
// it has any), its owner (where the process may set it) and its creation time.
void CarryMetadata(const std::wstring& from, HANDLE to);
