// Browser control over DDE, and the mirvak: links.
#pragma once

#include <windows.h>
#include <ddeml.h>

extern DWORD DdeInstance; // the DDEML instance, 0 when none

// Posts an address to the main window, which opens the Chat Connection
// dialog for it.
void PostCallAddress(HWND mainWindow, const char *address);
