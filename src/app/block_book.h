// The call-blocking book, as the main window reaches it.
#pragma once

#include <windows.h>

// 1 when the text (type 1 user@host, 2 dotted IPv4 address) is blocked.
int IsAddressBlocked(const char *text, int type);
void EditBlockBook(HWND owner);
