// Browser launch and selection, as the main menu reaches them.
#pragma once

#include <windows.h>

void OpenWhitePages(HWND owner);
void SelectBrowser(HWND owner);

// Opens the user-group host page in the browser.
void OpenVornHostPage(HWND owner);
