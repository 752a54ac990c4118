// What the other subsystems hand the chat connection.
//
// The chat code is the transport: it owns the connections, the command
// port's reading, the stream with its framing, the replies and the text
// panes, and it knows no other subsystem.  Everything of another subsystem
// that rides a chat connection (its in-band records, the PORT and NACK
// replies to its requests, its command-port requests and connect-backs,
// its buttons on the peer bar, what it does when a connection comes or
// goes) reaches it through the one ChatFeature record it registers at
// start-up, and so does its part of the program's end.  The shell
// registers every subsystem, in one fixed order (shell/subsystems.cpp); the
// chat code calls through the records in that order, and at the program's
// end in the reverse one.
//
// Adding an in-band record: give its word a line in InbandWords
// (chat/core/stream.cpp: size rule, owner, version gate), then a route
// {word, handler} in the owner's feature.  A command-port request: a line
// in RequestWords (chat/core/cmdport.cpp: size rule, owner), then a
// PortRoute in the owner's feature.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

struct ConnectionRecord;

// One received in-band record, word included (length bytes, at most the
// 472-byte block).  FALSE when the handler saw the connection go while it
// handled the record; the dispatcher checks the connection again in any
// case, by its record and its window together.
typedef BOOL (*InbandHandler)(ConnectionRecord *record, const uint8_t *data, uint32_t length);
struct InbandRoute {
    char word[5];
    InbandHandler handle;
};

// An in-band PORT (nack false, value the u16) or NACK (nack true, value the
// reason) from the record's connection; the id in network order.  TRUE when
// it answered a request this subsystem sent and waits for: the reply goes
// to nobody else.
typedef BOOL (*InbandReplyHandler)(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value);

// A complete command-port request (size bytes, word first).  1 when the
// socket was handed over or closed, 0 when it was answered and is left
// open for the caller to hang up.
typedef int (*PortRequestHandler)(HWND mainWindow, SOCKET socket, const uint8_t *request, uint32_t size);
struct PortRoute {
    char word[5];
    PortRequestHandler handle;
};

// A connect-back (a PORT on the command port) with its id (network order)
// from the caller's IPv4 address: a ConnectBackResult (chat/command_port.h).
typedef int (*ConnectBackHandler)(SOCKET socket, uint32_t id, uint32_t callerAddress);

// What happens to a chat connection, in the order it can happen.
enum ConnectionEvent {
    // The chat window and its record exist (not yet connected).
    CONNECTION_CREATED,
    // The peer's version is known: the callee took the caller's request, or
    // the caller got the peer's first RINF.
    CONNECTION_PEER_KNOWN,
    // The connection is being closed: what waits on it (a request dialog, a
    // transfer) ends now.
    CONNECTION_CLOSING,
    // Its socket is closed and its window is about to be destroyed.
    CONNECTION_DROPPED,
    // Its window is being destroyed: the record is freed right after.
    CONNECTION_DESTROYED,
};
// The listener may run no modal loop for CONNECTION_CREATED and
// CONNECTION_DESTROYED; for the others the caller checks the record again.
typedef void (*ConnectionListener)(ConnectionEvent event, ConnectionRecord *record);

// The program's end, in the order it runs.  Exit (the main window's
// destruction) runs both stages; the end of the Windows session runs the
// first only: the system may end the process as soon as the main window
// has answered it, and when the session's end is called off the program
// goes on as it was.
enum ShutdownStage {
    // What the user keeps is written, and nothing is left half done on
    // disk.  Nothing here waits for a peer, a server or the browser, and
    // nothing is let go of that the program still uses: the stage may run
    // again (a session's end, then Exit), each time from what is there.
    SHUTDOWN_SAVE,
    // The main window is being destroyed, once: what the subsystem still
    // holds (windows, sockets, engines, blocks) is closed and freed.  Every
    // chat connection has closed already.
    SHUTDOWN_RELEASE,
};
typedef void (*ShutdownHandler)(ShutdownStage stage);

// A click on a button of a chat window's peer bar (the window and its
// record).
typedef void (*PeerCommandHandler)(HWND window, ConnectionRecord *record);
struct PeerCommand {
    int id;
    PeerCommandHandler handle;
};

// Everything a subsystem hands the chat connection.  Zero-filled, then
// only what the subsystem has is set.  The single services at the end are
// taken from the first feature that has them.
struct ChatFeature {
    const InbandRoute *words;
    size_t wordCount;
    InbandReplyHandler takeReply;
    const PortRoute *requests;
    size_t requestCount;
    ConnectBackHandler takeConnectBack;
    ConnectionListener onConnection;
    const PeerCommand *commands;
    size_t commandCount;
    // Its part of the program's end (ShutDownSubsystems).
    ShutdownHandler onShutdown;
    // Capability flags (chat/core/inband.h CAP_*) this copy tells its peers
    // besides the chat code's own: for a chat request (TALK, AUTO), or for
    // the peer information record (RINF).
    uint16_t (*capabilities)(bool peerInfo);

    // A file dropped on a peer pane goes to the pane's peer; the path block
    // is the callee's from then on.
    void (*sendDroppedFile)(HWND pane, char *pathBlock);
    // F1 to F12 in the typing pane: macro index 0 to 11.
    void (*playMacro)(HWND typer, int index, int mode);
    // A whole sentence of a peer whose text is to be spoken.
    void (*speakSentence)(const char *sentence);
    // The local user and handle as peers are told them.
    void (*peerIdentity)(char *user, size_t userCap, char *handle, size_t handleCap);
};

// Once per subsystem at start-up; a feature registered again is ignored.
void RegisterChatFeature(const ChatFeature *feature);

// ---- calls through the registered features (the chat code's own use) ----

// The registered handler of an in-band word, or none.
InbandHandler FindInbandRoute(const uint8_t *word);
// TRUE when a registered subsystem took the reply, or when the connection
// went while a taker had it (a listed record with the same window).
BOOL OfferInbandReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value);
// The registered handler of a command-port request word, or none.
PortRequestHandler FindPortRoute(const uint8_t *word);
// The first connect-back hook that knows the id: its ConnectBackResult.
int OfferConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress);
// Tells every listener of a listed record.  Except for CONNECTION_CREATED
// and CONNECTION_DESTROYED it stops once the connection is gone (a
// listener's loop may close it, and a new connection may take its record's
// memory): FALSE then.  The connection is the record listed with the
// window it had when the event began.
BOOL TellConnectionEvent(ConnectionEvent event, ConnectionRecord *record);
// One stage of the program's end for every subsystem, run by the shell
// (Exit runs SHUTDOWN_SAVE, then SHUTDOWN_RELEASE).  The release first
// closes every chat connection; then each feature's part runs, the last
// registered first, and the chat code's own part last.
void ShutDownSubsystems(ShutdownStage stage);
// TRUE when a registered subsystem took the peer bar's command.
BOOL RunPeerCommand(HWND window, ConnectionRecord *record, int id);
uint16_t FeatureCapabilities(bool peerInfo);
// The single services; each does nothing (or what the chat code alone can)
// when no feature offers it.
void SendDroppedFile(HWND pane, char *pathBlock);
void PlayFeatureMacro(HWND typer, int index, int mode);
void SpeakPeerSentence(const char *sentence);
void GetLocalPeerIdentity(char *user, size_t userCap, char *handle, size_t handleCap);
