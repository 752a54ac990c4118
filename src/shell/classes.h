// Registration of every window class of the program at start-up, and the
// window procedures of the shell's own windows.
#pragma once

#include <windows.h>

// The main window's class, registered before the main window is made.
BOOL RegisterMainWindowClass(HINSTANCE instance);
// Every other class of the program, the shell's and then each subsystem's,
// the first that fails refusing the start-up.  The main window's creation
// registers them once the command port listens: none of their windows
// exists before, and the icons some of them load cost a few milliseconds
// each under Wine, which a peer calling at start-up would wait for.
BOOL RegisterOtherClasses(HINSTANCE instance);

LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);       // main window
LRESULT CALLBACK StatusWndProc(HWND, UINT, WPARAM, LPARAM); // status bar
BOOL RegisterCreditsScrollerClass();
