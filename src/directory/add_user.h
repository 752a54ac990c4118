// The Add User Information dialog.
#pragma once

#include <windows.h>

// Runs the Add User Information dialog: 1 when a user was added, 0 when
// cancelled.
int AddLocalUser(HWND owner);

INT_PTR CALLBACK AddUserDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
