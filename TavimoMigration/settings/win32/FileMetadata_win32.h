#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The access rules a replacement must be given: the file's own, set on it or protected from
// inheritance, as a self-relative security descriptor. (Those it only inherits, the new file
// inherits from the same folder.)
struct AccessRules {
  std::vector<unsigned char> descriptor;
};

// The rules of the file at path that its replacement must be given: nothing when it has none of
// its own, or is gone (which the check for another program's change then sees).
std::optional<AccessRules> RulesToCarry(const std::wstring& path);

// Gives the held new file what the file at from has that a replacement would lose: its
// attributes (and the archive attribute: the content changed), its own access rules (read by
// RulesToCarry, where it has any) and its creation time.
void CarryMetadata(const std::wstring& from, HANDLE to, const std::optional<AccessRules>& rules);
