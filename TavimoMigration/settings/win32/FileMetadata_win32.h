#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// What of a file's security a replacement must be given, as a self-relative security descriptor:
// its owner, and its access rules where they are its own, set on it or protected from inheritance.
// (Those it only inherits, the new file inherits from the same folder.)
struct AccessRules {
  std::vector<unsigned char> descriptor;
  bool own = false;  // the rules are the file's own: the replacement is given them
};

// The security of the file at path that its replacement must be given: nothing when it is gone
// (which the check for another program's change then sees).
std::optional<AccessRules> RulesToCarry(const std::wstring& path);

// Gives the held new file what the file at from has that a replacement would lose: its
// attributes (and the archive attribute: the content changed), its own access rules (read by
// RulesToCarry, where it has any), its owner (where the process may set it) and its creation time.
void CarryMetadata(const std::wstring& from, HANDLE to, const std::optional<AccessRules>& rules);
