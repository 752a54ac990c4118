// Local users: the [USERS] list of the main settings file and the entry
// that makes a new user known.
#pragma once

#include <windows.h>

// Adds to the combo box the default user's address (main file [Mirvak]
// LOCALNAME, even when empty) and then every [USERS] key, in file order.
void FillUserCombo(HWND combo);
// 1 when the main file's [USERS] has at least one key.
int HaveUserList();
// [USERS] address = directory in the main file (0 when that fails), then
// LOCALNAME = address in directory + "MIRVAK.INI" (its result is the
// result).  The directory ends in "\".
int WriteUserEntry(const char *address, const char *directory);

// Makes the directory (drive, ":", "\", levels) level by level: each level
// that cannot be entered is created.  The current drive and directory are
// the same afterwards.  TRUE when every level exists.
BOOL MakeUserDirectory(const char *directory);

// 1 when the address is the default user's or a [USERS] key already.
int IsLocalUser(const char *address);
