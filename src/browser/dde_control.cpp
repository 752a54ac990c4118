// Browser control over DDE, as the main window reaches it.
#include "browser/dde_control.h"

int BrowserStartPurpose;
uint16_t BrowserWaitLeader;
uint16_t BrowserWaitFollower;

void InitBrowserDde(HWND mainWindow)
{
    // placeholder: browser DDE comes with the browser subsystem
    (void)mainWindow;
}

void ExitBrowserDde(HWND mainWindow)
{
    // placeholder: browser DDE comes with the browser subsystem
    (void)mainWindow;
}

void ReRegisterBrowser()
{
    // placeholder: browser DDE comes with the browser subsystem
}

int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch)
{
    // placeholder: browser DDE comes with the browser subsystem
    (void)owner, (void)registerEcho, (void)mayLaunch;
    return 0;
}
