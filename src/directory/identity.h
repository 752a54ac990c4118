// The local identity, its registration with the directory servers and the
// address book, as the main window reaches them.
#pragma once

#include <windows.h>

#include <cstdint>

// One registration worker window in RegWindowList or RegLclWindowList.
struct RegWindowNode {
    RegWindowNode *next;
    RegWindowNode *prev;
    HWND window;
};

extern RegWindowNode *RegWindowList;    // global directory server workers
extern RegWindowNode *RegLclWindowList; // local (VELD) server workers
// The refresh period the local server gave (0 none) and the seconds since
// the last refresh.
extern uint16_t VeldRefreshInterval;
extern uint16_t VeldRefreshTicks;
// The profile pop-up, none when closed.
extern HWND ProfileWindow;

// Asks for the identity when needed (always with ask set) and registers it.
void RegisterLocalUser(HWND mainWindow, int ask);
// Opens the address book (join: in conference-join mode), preset with the
// address block when one is given; the caller keeps the block.
void OpenBook(HWND mainWindow, const char *address, int join);
void StartRegistration(HWND parent, const char *user, const char *host, const char *password, int secondary);
void StartLocalRegistration(HWND parent, int refresh, int secondary, const char *user, const char *host,
                            const char *password);
// The VELD Server dialog.
void DoVeldServerDialog(HWND owner);
