// A chat peer's home page: asked for with the peer bar's Home Page button,
// kept with the connection, and opened in the browser.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

// RPGE: the page the user asked the peer for is kept and opened.
BOOL HandleHomePageRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
// The Home Page button: opens the kept page, or asks the peer for it.
void OpenPeerHomePage(HWND window, ConnectionRecord *record);
