// The main window.
#pragma once

#include <windows.h>

// The main window and the children it lays out.
extern HWND MainWindow;    // stored first thing at creation
extern HWND StatusWindow;  // "MirvakStatus", child id 150
extern HWND MainToolbar;   // "MirvakTool", child id 170
extern HWND LocalWindow;   // "MirvakLocal", child id 100

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create);
void MainOnDestroy(HWND hwnd);
