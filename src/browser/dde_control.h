// Browser control over DDE and the waits for a just-started browser, as the
// main window and its tick reach them.
#pragma once

#include <windows.h>

#include <cstdint>

// Why the browser was started: 1 lead a cruise, 2 display mode, 0 other.
extern int BrowserStartPurpose;
// Seconds left for reaching a just-started browser; 0 not waiting.
extern uint16_t BrowserWaitLeader;
extern uint16_t BrowserWaitFollower;

void InitBrowserDde(HWND mainWindow);
void ExitBrowserDde(HWND mainWindow);
// Moves the mirvak: protocol registration to the selected browser.
void ReRegisterBrowser();
// Reaches the browser and opens PendingUrl; 1 when reached.
int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch);
