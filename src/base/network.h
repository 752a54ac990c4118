// WinSock start-up and the listening command socket.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Starts WinSock 1.1 and opens the command socket; 1, or 0 after a box.
int InitNetwork(HWND hwnd);
// 1 when the command socket listens (as found or re-created), 0 when
// re-creating it failed; called by the tick every 31st second.
int EnsureCommandSocket(HWND hwnd, SOCKET *sock);
