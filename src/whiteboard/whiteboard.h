// The shared whiteboard, as the main window reaches it.
#pragma once

#include <windows.h>

extern HWND WBSessionWindow;   // the hidden manager window
extern HWND WhiteSlateWindow;  // the WhiteSlate frame while open

HWND CreateWBSessionManager();
void OpenWhiteSlate(HWND owner);
