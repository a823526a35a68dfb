#pragma once

#include <windows.h>

// What a folder's access rules let users other than the administrators do.

// Whether anyone but the administrators, the system, TrustedInstaller and administrator (this
// elevated run's own account, when known) may change which files the folder holds: rules that
// are missing (a file system without them, or a null list), an owner who is none of those (an
// owner may always change the rules), or an entry that allows anyone else to add, remove or
// rename a file in it, or to change its rules or owner. Entries that only children inherit are
// not the folder's own; deny entries are not weighed (an allow entry counts wherever it stands).
bool OthersMayChange(PSECURITY_DESCRIPTOR folderRules, PSID administrator);
