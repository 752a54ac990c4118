// The local identity, its registration with the directory servers and the
// address book, as the main window reaches them.
#pragma once

#include <windows.h>

#include <cstddef>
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
// The global server refused the identity's password: peers see the
// identity with a leading "*" until the user confirms it again.  Never
// stored in the settings.
extern int IdentityRefused;

// Asks for the identity when needed (always with force set) and registers
// it.  1 when the identity is confirmed or stored, 0 when the user
// cancelled.
int RegisterLocalUser(HWND mainWindow, int force);
// The profile prompt: the Enter Profile Information dialog, then the
// changed profile keys are written.
void PromptForProfile(HWND owner);
// Called by the global registration when the server refused the password
// of the local identity.
void MarkIdentityRefused();
// The local user and handle as they go to peers (chat requests, RINF):
// marked with "*" while the identity stands refused.
void GetPeerIdentity(char *user, size_t userCap, char *handle, size_t handleCap);

// Hands the profile records, the Profile button and the local identity as
// peers see it to the chat connection, and the registration workers' part
// of the one-second tick.
void RegisterDirectory();
// Opens the address book (join: in conference-join mode), preset with the
// address block when one is given; the caller keeps the block.
void OpenBook(HWND mainWindow, const char *address, int join);
void StartRegistration(HWND parent, const char *user, const char *host, const char *password, int secondary);
void StartLocalRegistration(HWND parent, int refresh, int secondary, const char *user, const char *host,
                            const char *password);
// Each second: the registration with the local server is refreshed once
// the interval that server gave has passed.
void RefreshLocalRegistration(HWND mainWindow);
// The VELD Server dialog.
void DoVeldServerDialog(HWND owner);
