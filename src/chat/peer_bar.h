// The bar at the top of a chat window.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

// The peer bar at the top of a chat window; the caller keeps it.
HWND CreateRemoteToolbar(HWND chatWindow, ConnectionRecord *record);

// Flips a per-peer switch of the record (0 or 1) and the check mark of its
// button on the record's bar.
void TogglePeerBarCheck(ConnectionRecord *record, int id, uint32_t *value);
