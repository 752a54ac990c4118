// Local users: the [USERS] list of the main settings file, the Add User
// Information dialog and the entry that makes a new user known.
#pragma once

#include <windows.h>

// Adds to the combo box the default user's address (main file [Mirvak]
// LOCALNAME, even when empty) and then every [USERS] key, in file order.
void FillUserCombo(HWND combo);
// 1 when the main file's [USERS] has at least one key.
int HaveUserList();
// Runs the Add User Information dialog: 1 when a user was added, 0 when
// cancelled.
int AddLocalUser(HWND owner);
// [USERS] address = directory in the main file (0 when that fails), then
// LOCALNAME = address in directory + "MIRVAK.INI" (its result is the
// result).  The directory ends in "\".
int WriteUserEntry(const char *address, const char *directory);

// Makes the directory (drive, ":", "\", levels) level by level: each level
// that cannot be entered is created.  The current drive and directory are
// the same afterwards.  TRUE when every level exists.
BOOL MakeUserDirectory(const char *directory);

INT_PTR CALLBACK AddUserDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
