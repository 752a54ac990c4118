// Chat connections: the record of each open connection, the list and the
// counts that limit them, and the opening and closing of a connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "chat/core/cmdport.h"
#include "chat/core/stream.h"

// State bits of a connection.  The state is set as a whole value at each
// step; QUERY_OUT and ANSWERING are only ever added to CONNECTED.  Test
// them as bits: a connected record may carry either extra bit.
enum : uint32_t {
    CONN_CLOSED = 1,
    CONN_CONNECTING_TALK = 2,
    CONN_CONNECTING_AUTO = 4,
    CONN_TALK_SENT = 8,
    CONN_AUTO_SENT = 16,
    CONN_CONNECTED = 32,
    CONN_REPORTING = 64, // an error box is up; the box's end closes it
    CONN_QUERY_OUT = 128, // a QCON is out and unanswered
    CONN_ANSWERING = 256, // our answering machine took the call
};

// Direction of a connection.
enum : uint32_t {
    CONN_OUTGOING = 4,
    CONN_INCOMING = 8,
};

// Per-connection flags (besides the peer label's 1 and 4); the same bits
// as the stream code's PEER_FLAG_*.
enum : uint32_t {
    CONN_FLAG_COLOR_SEEN = 2, // the peer's first COLR has arrived
    CONN_FLAG_MINOR = 8,
};

// Received stream bytes are taken off the socket in blocks of this size,
// and at most a share of them in one read notification.
enum : uint32_t {
    CHAT_INBOX_SIZE = 8192,
    CHAT_READ_SHARE = 32768,
};

// Why reading waits between two shares: for the resume timer, or for the
// resume message posted at once.
enum : uint32_t {
    READ_PAUSED_TIMER = 1,
    READ_PAUSED_POSTED = 2,
};

// Time-outs counted on the relayed tick, in seconds.
enum : uint32_t {
    CHAT_REPLY_TICKS = 45,
    CHAT_KEEPALIVE_TICKS = 150,
};

// One open chat connection, owned by its "MirvakRemote" window and linked
// in ConnectionList in opening order.
struct ConnectionRecord {
    ConnectionRecord *next;
    ConnectionRecord *prev;
    uint32_t direction;    // CONN_OUTGOING or CONN_INCOMING
    uint32_t id;           // network order
    uint32_t state;        // CONN_* bits
    SOCKET socket;         // INVALID_SOCKET when none
    uint16_t seconds;      // ticks counted for the current timeout
    uint32_t peerAddress;  // IPv4, network order
    char host[150];
    char user[50];
    ChatStreamState stream; // escape state and the in-band record being assembled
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
    // The caller's reply to its TALK or AUTO, collected until whole.
    uint8_t reply[NACK_REPLY_SIZE];
    uint32_t replyBytes;
    // Stream bytes read off the socket and not parsed yet: [inboxStart,
    // inboxEnd) of inbox.  They are kept with the connection, not with the
    // reader, because a record's handler may run a modal loop whose read
    // notifications go on parsing; those must take these bytes first, or
    // the stream would be shown out of order.
    uint8_t inbox[CHAT_INBOX_SIZE];
    uint32_t inboxStart;
    uint32_t inboxEnd;
    // A long burst is read in shares; between two, reading waits for its
    // resume message, so that input, timers and painting get their turn
    // (READ_PAUSED_*).
    uint32_t readPaused;
    // GetTickCount when the burst being read began or its pane was last
    // painted: the pane is painted at the display's pace, not per share.
    uint32_t burstPaintTick;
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

// A File Request dialog's entry names its connection through this pair,
// its request block; the entries of the cruise, voice and private-chat
// request lists hold the ConnectionRecord itself as their request.
struct FileRequestPair {
    void *request;
    ConnectionRecord *connection;
};

enum : uint16_t { MaxConnections = 6 };

extern ConnectionRecord *ConnectionList;
extern uint16_t ConnectionCount;
extern uint16_t PendingConnections;
// Connections open before the user's last TALK: introduced to its callee,
// and to the callees of the automatic connections that follow it.
extern uint16_t ListIntroCount;
// The source of every fresh request, connection and transfer id; starts at
// a value of its own in each run so that ids do not repeat across runs.
extern uint32_t RequestCounter;

// 1 when the outgoing connection was started.
int StartChatConnection(HWND mainWindow, const char *host, uint32_t address, const char *user, int automatic,
                        const char *subject);
// Sends the 520-byte TALK or AUTO; 0 or the WinSock error.
int SendTalkRequest(ConnectionRecord *record, int automatic);
// The "user@host" and the handle that this copy's chat requests carry; a
// crossing call is decided on that very text.  Either may be left out.
void LocalCallerIdentity(char *address, size_t addressCap, char *handle, size_t handleCap);
// The chat window and record of an accepted incoming request (state 0; the
// caller makes it connected).  None on failure, with the socket closed
// abortively.
ConnectionRecord *CreateIncomingConnection(const TalkRequest *request, const sockaddr_in *peer, SOCKET socket);
// The one way to close a chat connection.
void CloseConnection(HWND window, ConnectionRecord *record);
// Closes the socket and destroys the window; nothing while an error box of
// the connection is up.
void DropConnection(ConnectionRecord *record);
// Shutdown: closes the connection even while its error box is up, so the
// program never waits on a box the user may never answer.
void ForceCloseConnection(HWND window, ConnectionRecord *record);
// Closes every chat connection as ForceCloseConnection does: the program
// ends.
void CloseEveryConnection();
// The error-report rule: the box (stop icon) is shown once per connection,
// which is closed when it is dismissed; other closes wait for it.  The
// record may be gone when this returns.
void ReportConnectionError(ConnectionRecord *record, const char *format, ...);

// The connection whose window this is, or none.
ConnectionRecord *FindConnectionByWindow(HWND window);
// Whether the record is the peer user@host that calls from, or is dialled
// at, address (IPv4, network order; 0 when not known): the same user name
// (any case) and either the same host (any case) or that address.  The
// host a copy names itself by need not be the one it was dialled by (an IP
// address, a resolved name), so the address we dialled, or that the peer
// called from, counts as well.
bool IsConnectionToPeer(const ConnectionRecord *record, const char *user, const char *host, uint32_t address);
// A connection to that peer (IsConnectionToPeer) that is not closed.
ConnectionRecord *FindPeerConnection(const char *user, const char *host, uint32_t address);
// ConnectionCount + PendingConnections + open Chat Request dialogs: every
// connection that exists or may exist in a moment.
uint32_t ReservedConnections();

// A status-line text (wvsprintf rules) on the main status bar.
void ConnectionStatus(const char *format, ...);

// Blanks one peer pane, or all of them for none.
void ClearRemotePanes(ConnectionRecord *record);
// The new byte size of every peer pane's buffers.
void SetRemoteBufferSize(uint32_t bytes);
// The speech feed of a peer pane (a PaneSpeechFeed with the record as its
// context): collects sentences for the speech driver.
void FeedSpeechSentence(void *record, int byte);

// The capability flags this copy tells its peers: the home page, picture
// and profile flags and what the other subsystems add (chat/transport.h),
// for a chat request or for the peer information record (peerInfo).
uint16_t LocalCapabilities(bool peerInfo);

// Splits "user@host" at its first "@" into the two fields, each cut to its
// capacity; an address without "@" is all user, with an empty host.
void SplitPeerAddress(const char *address, char *user, size_t userCap, char *host, size_t hostCap);

// The chat code's own part of the start-up registration: its step of the
// one-second tick (the connections' time-outs, the command port's sockets).
void RegisterChat();
