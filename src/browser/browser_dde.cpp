// Browser control over DDE.
#include "browser/browser.h"

DWORD DdeInstance;

void PostCallAddress(HWND mainWindow, const char *address)
{
    // placeholder: calling an address comes with the Chat Connection dialog
    (void)mainWindow;
    (void)address;
}
