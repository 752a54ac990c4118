// Browser control over DDE: the DDEML instance and the mirvak: links that
// the browser hands this program.
#pragma once

#include <windows.h>
#include <ddeml.h>

extern DWORD DdeInstance; // the DDEML instance, 0 when none

// Posts an address to the main window, which opens the Chat Connection
// dialog for it.  Allocation failures drop the request.
void PostCallAddress(HWND mainWindow, const char *address);
// Posts a conference address to the main window, which resolves it and
// joins the conference there.
void PostJoinConference(HWND mainWindow, const char *address);
// A mirvak: URL that the browser asked this program to open: a call, or a
// conference join behind "conference:".  Anything else is ignored.
void FollowMirvakLink(HWND mainWindow, const char *url);

// The server side of the DDE conversations with the browser.
HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                              ULONG_PTR data1, ULONG_PTR data2);
