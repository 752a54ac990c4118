// The local identity and registration, as the main window reaches them.
#include "directory/identity.h"

RegWindowNode *RegWindowList;
RegWindowNode *RegLclWindowList;
uint16_t VeldRefreshInterval;
uint16_t VeldRefreshTicks;
HWND ProfileWindow;

void RegisterLocalUser(HWND mainWindow, int ask)
{
    // placeholder: the local identity comes with the directory subsystem
    (void)mainWindow, (void)ask;
}

void OpenBook(HWND mainWindow, const char *address, int join)
{
    // placeholder: the address book comes with the directory subsystem
    (void)mainWindow, (void)address, (void)join;
}

void StartRegistration(HWND parent, const char *user, const char *host, const char *password, int secondary)
{
    // placeholder: registration comes with the directory subsystem
    (void)parent, (void)user, (void)host, (void)password, (void)secondary;
}

void StartLocalRegistration(HWND parent, int refresh, int secondary, const char *user, const char *host,
                            const char *password)
{
    // placeholder: VELD registration comes with the directory subsystem
    (void)parent, (void)refresh, (void)secondary, (void)user, (void)host, (void)password;
}

void DoVeldServerDialog(HWND owner)
{
    // placeholder: the VELD Server dialog comes with the directory subsystem
    (void)owner;
}
