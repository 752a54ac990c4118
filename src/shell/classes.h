// Registration of every window class of the program at start-up, and the
// window procedures of the shell's own windows.
#pragma once

#include <windows.h>

BOOL RegisterMainClasses(HINSTANCE instance);

LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);       // main window
LRESULT CALLBACK StatusWndProc(HWND, UINT, WPARAM, LPARAM); // status bar
BOOL RegisterCreditsScrollerClass();
