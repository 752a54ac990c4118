// Browser launch and selection, and the maker's pages opened in the
// browser.
#pragma once

#include <windows.h>

// Starts the browser's program file (BrowserPath), offering to locate it
// when it is missing; 1 started, 0 not (a box has told the user).
int LaunchBrowser(HWND owner);
// The white pages search page.
void OpenWhitePages(HWND owner);
// The Browser Selection dialog; all settings are saved after OK.
void SelectBrowser(HWND owner);
// Opens the user-group host page in the browser.
void OpenVornHostPage(HWND owner);

// The root of the maker's web host (WEB_HOST in the main settings file).
void GetMakerWebHost(char *out, size_t cap);

INT_PTR CALLBACK BrowserSelDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK LocateBrowserHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
