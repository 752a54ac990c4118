// The shared whiteboard, as the rest of the program reaches it: the hidden
// manager window that the chat code tells about peers and whiteboard data,
// and the WhiteSlate that the main window opens.
#pragma once

#include <windows.h>

#include <cstdint>

#include "whiteboard/core/wb_message.h"

struct ConnectionRecord;

// What UM_WBDATA points at: one received whiteboard message and the
// connection it came on; the manager frees data.
struct WBDataRef {
    ConnectionRecord *record;
    uint8_t *data;
    uint16_t length;
};

extern HWND WBSessionWindow;   // the hidden manager window
extern HWND WhiteSlateWindow;  // the WhiteSlate frame while open
// The peers that announced themselves as WhiteSlate participants.
extern wb::SessionList WBSessionList;

HWND CreateWBSessionManager();
// Gives an open WhiteSlate the focus, or opens it and greets every
// connection; the frame, or none when it could not be opened.
HWND OpenWhiteSlate(HWND owner);
BOOL RegisterWhiteSlateClasses();

void SendWBJoinToAll();
// A join (none: to every connection) and a leave (none: ours, to every
// connection) as the session table sees them.
void JoinWBPeer(ConnectionRecord *record);
void LeaveWBPeer(ConnectionRecord *record);
// The name shown for a peer: its handle, else its user name.
const char *WBPeerName(const ConnectionRecord *record);
void ShowOlderWhiteSlateBox(const ConnectionRecord *record);

// A received WBDT (length bytes from its word): its message goes to the
// manager (UM_WBDATA) in a block of its own; without a manager it is
// dropped.
BOOL HandleWBData(ConnectionRecord *record, const uint8_t *data, uint32_t length);

// Hands the whiteboard data records and the connection events to the chat
// connection: the manager learns of each peer that takes whiteboard data
// and of each connection that goes.
void RegisterWhiteboard();
