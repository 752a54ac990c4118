// The main window's toolbar.
#pragma once

#include <windows.h>

// The main toolbar, kept in MainToolbar, then the tooltip pop-up.
BOOL CreateMainToolbar(HWND mainWindow);
