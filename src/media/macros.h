// The F1-F12 macros, as the main window reaches them.
#pragma once

#include <windows.h>

enum { MACRO_TABLE_SIZE = 3336 };

// Macros are spoken to peers instead of typed (menu 99); not saved.
extern int SayMacros;

// Reads the twelve macros and rebuilds the Macros menu.
void LoadMacros(HWND mainWindow);
void EditMacros(HWND mainWindow);
void ToggleSayMacros(HWND mainWindow);
void PlayMacro(HWND window, int index, int toPeers);
