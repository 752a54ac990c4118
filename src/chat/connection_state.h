// What the bars ask of the chat connections and the local typing pane.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

// True while any connection of ConnectionList has its connected bit.
BOOL AnyConnectionConnected();

// The local typing pane's current colour byte (LocalTextRecord).
uint8_t GetLocalPaneColor();

// COLR to the one record, or to every connected record of a recent enough
// peer when record is null.
void SendColor(uint8_t colour, ConnectionRecord *record);
