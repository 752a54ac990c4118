// The Enter Profile Information dialog (EditProfile in profile.h runs it).
#pragma once

#include <windows.h>

INT_PTR CALLBACK ProfileDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
