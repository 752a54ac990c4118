// The Chat Request dialog: the callee's user decides on an incoming chat.
#pragma once

#include <winsock2.h>
#include <windows.h>

struct TalkRequest;

// Asks the user, with the alert, and counts the dialog in ChatRequestList
// while it is open (the tick declines it after 45 seconds).  1 accept, 0
// decline.  When the caller hangs up meanwhile, the main window closes the
// socket and ends the dialog: *socket then comes back INVALID_SOCKET, since
// the handle may already name another connection.
int AskChatRequest(HWND mainWindow, const TalkRequest *request, SOCKET *socket);

INT_PTR CALLBACK ChatReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
