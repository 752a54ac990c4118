// Reading the requests that arrive on the command port.
#pragma once

#include <winsock2.h>
#include <windows.h>

struct PendingRequest;

// Reads what has arrived of the entry's request and, once it is complete,
// frees the entry and runs the request's handler.
void ReadIncomingRequest(HWND mainWindow, SOCKET socket, int error, int event, PendingRequest *entry);
