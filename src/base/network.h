// WinSock start-up and the listening command socket.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Starts WinSock 1.1 and opens the command socket; 1, or 0 after a box.
int InitNetwork(HWND hwnd);
// 1 when the command socket listens (as found or re-created), 0 when
// re-creating it failed; called by the tick every 31st second.
int EnsureCommandSocket(HWND hwnd, SOCKET *sock);
// The IPv4 address (network order) of a connected socket's peer, or 0.
uint32_t PeerAddressOf(SOCKET socket);
