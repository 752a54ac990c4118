// The main window.
#pragma once

#include <windows.h>

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create);
void MainOnDestroy(HWND hwnd);
