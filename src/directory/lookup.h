// Address lookup: the Chat Connection dialog turns user@host into the IPv4
// address where that user's copy runs, directly through the name service
// or by asking the local (VELD) and then the global directory server.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "directory/core/dir_wire.h"

// The lookup under way.
enum : uint16_t {
    LOOKUP_GLOBAL = 1,
    LOOKUP_VELD = 2,
};

// LookupState values.
enum : uint16_t {
    LOOKUP_STARTING = 0,
    LOOKUP_FINISHED = 1,
    LOOKUP_CONNECTING = 2,
    LOOKUP_WAITING = 8,
};

enum : uint16_t { LOOKUP_REPLY_TICKS = 45 };

// One run of the Chat Connection dialog.
struct LookupContext {
    char *hostOut;                // 150 bytes: host part, or canonical name
    char *userOut;                // 49 bytes: user part
    uint16_t serverKind;          // LOOKUP_GLOBAL or LOOKUP_VELD
    VeldReplyReader veldReply;    // the VELD reply being gathered
    GlobalReplyReader globalReply; // the global reply being gathered
    uint32_t *addressOut;         // IPv4, network order
    HANDLE hostLookup;            // pending name look-up, 0 when none
    uint32_t address;             // last address read from a reply or host
    char hostEntry[MAXGETHOSTSTRUCT]; // filled by the name look-up
    const char *initialAddress;   // the address the dialog opens with, or none
    int direct;                   // Direct Connection checked at the start
};

// One lookup at a time.
extern uint16_t LookupState;
extern SOCKET LookupSocket;
extern uint16_t LookupTicks;
extern uint32_t LookupSequence; // network order

// Runs the Chat Connection dialog for the address; 1 when it was resolved
// (host, user and IPv4 address filled), 0 when cancelled.  While a dialog
// is already open, that one comes to the front and this request gives 0.
int ResolveChatAddress(HWND parent, char *hostOut, uint32_t *addressOut, const char *address, char *userOut,
                       const char *subject, int direct);

INT_PTR CALLBACK ChatConnDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Starts a lookup at the global (LOOKUP_GLOBAL) or VELD (LOOKUP_VELD)
// server: 1 started, 0 failed (its message shown).
int StartLookup(HWND dialog, uint16_t kind);
