// Web cruise, as the main window and its tick reach it.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

extern uint32_t CruiseRole;       // 0 none, 2 leader, 4 follower
extern uint32_t CruiseState;      // 8 request sent, waiting for followers
extern uint16_t CruiseWaitTicks;  // seconds spent waiting for followers
extern ConnectionRecord *CruiseLeader;
extern uint32_t CruiseId;

// The page a cruise opens first, into dst.
void GetCruiseStartPage(char *dst, size_t cap);
// Sends the current URL to the followers (none: to every peer, starting the
// cruise).
void RelayCruiseUrl(HWND mainWindow, ConnectionRecord *record);
void SendNoWebRecord(ConnectionRecord *record);
void StopCruise(HWND mainWindow);

// An in-band cruise record (WEBN) from a chat peer.  FALSE when the
// connection went away while it was handled.
BOOL HandleCruiseRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
