// The bar at the top of a chat window.
#pragma once

#include <windows.h>

struct ConnectionRecord;

// The peer bar at the top of a chat window; the caller keeps it.
HWND CreateRemoteToolbar(HWND chatWindow, ConnectionRecord *record);
