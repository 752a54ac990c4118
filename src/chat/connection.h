// Chat connections: the record of each open connection, the list and the
// counts that limit them, and the opening and closing of a connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// One open chat connection, owned by its "MirvakRemote" window and linked
// in ConnectionList in opening order.
struct ConnectionRecord {
    ConnectionRecord *next;
    ConnectionRecord *prev;
    uint32_t direction;    // 4 outgoing, 8 incoming
    uint32_t id;           // network order
    uint32_t state;        // state bits
    SOCKET socket;         // INVALID_SOCKET when none
    uint32_t seconds;      // ticks counted for the current timeout
    uint32_t peerAddress;  // IPv4, network order
    char host[150];
    char user[50];
    void *inband;          // the in-band record being assembled
    uint32_t inbandBytes;
    uint32_t escapeState;
    HWND window;           // the "MirvakRemote" window
    void *text;            // the peer pane's TextRecord
    char *sendQueue;
    uint32_t sendCapacity;
    uint32_t sendUsed;
    uint32_t cruise;       // 0 none, 1 request sent, 4 follows our cruise
    HWND bar;              // the peer's button bar
    HWND pane;             // the peer's text pane
    char subject[50];
    char handle[32];
    uint16_t capabilities;
    uint32_t version;
    char *homePage;
    uint32_t flags;
    char *sentence;
    uint32_t sentenceLength;
    uint32_t speak;        // speak this peer's text
    uint32_t soundTarget;  // this peer receives the sound effects played
};

// Carries an address to the main window (UM_CONNECTREQUEST 1) and to a
// conference window.  Every text is cut to its field.
struct PeerAddress {
    char host[150];
    char user[49];
    char password[8];
    char handle[31];
    char subject[50];
    uint32_t address;   // IPv4, network order
    uint32_t automatic;
};

// Asks for a chat by address (UM_CONNECTREQUEST 0); the main window frees
// both blocks and the request after the call.
struct ConnectRequest {
    char *address;   // 200-byte block, "user@host"
    char *subject;   // 50-byte block or none
    uint32_t direct; // 1: no directory lookup
    uint32_t join;   // 1: join the conference at that address
};

enum : uint16_t { MaxConnections = 6 };

extern ConnectionRecord *ConnectionList;
extern uint16_t ConnectionCount;
extern uint16_t PendingConnections;

// Resolves the request's address and opens the chat, or joins the
// conference there.
void RequestChatConnection(HWND mainWindow, const ConnectRequest *request);
// 1 when the outgoing connection was started.
int StartChatConnection(HWND mainWindow, const char *host, uint32_t address, const char *user, int automatic,
                        const char *subject);
// The one way to close a chat connection.
void CloseConnection(HWND window, ConnectionRecord *record);
// Blanks one peer pane, or all of them for none.
void ClearRemotePanes(ConnectionRecord *record);
// The new byte size of every peer pane's buffers.
void SetRemoteBufferSize(uint32_t bytes);
