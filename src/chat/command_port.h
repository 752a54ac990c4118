// The requests that arrive on the command port: their reading, the callee's
// side of the chat request, the connect-backs, the refusal of old voice
// requests, and the PORT and NACK replies that every request handler sends.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// One accepted command-port connection whose first request is not yet
// complete.
struct PendingRequest {
    PendingRequest *next;
    SOCKET socket;
    uint16_t bytesRead; // header and body together
    uint8_t header[8];
    uint8_t *body;      // the whole request once the header is known
    uint16_t ticks;     // seconds since the accept
};
extern PendingRequest *PendingRequestList;

// Closes the entry's socket abortively and frees its body when asked, then
// unlinks and frees the entry.
void FreePendingRequest(PendingRequest *entry, int closeSocket, int freeBody);
// The entry that holds the socket, or none.
PendingRequest *FindPendingRequest(SOCKET socket);

// What a connect-back hook of a transfer or of the voice call answers.
enum ConnectBackResult {
    CONNECT_BACK_NONE = 0,    // not its id, or the caller is not its peer
    CONNECT_BACK_TAKEN = 1,   // it took the socket
    CONNECT_BACK_IGNORED = 2, // its id, but it waits for no reply: nothing further is tried
};

// Reads what has arrived of the entry's request and, once it is complete,
// frees the entry and runs the request's handler.  A word the port does not
// take, or a stated length out of bounds, closes the socket abortively with
// no reply.
void ReadIncomingRequest(HWND mainWindow, SOCKET socket, int error, int event, PendingRequest *entry);
// False once the caller has hung up or the connection failed: a socket with
// bytes waiting, or with nothing to read and no error, is still open.
bool CallerStillThere(SOCKET socket);

// The handlers of complete requests.  Each returns 1 when the socket was
// handed over or closed, 0 when it was answered and is left open for the
// caller to hang up (the reader then lets it linger).
int HandleTalkRequest(HWND mainWindow, SOCKET socket, const uint8_t *request, uint32_t size);
int HandleConnectBack(HWND mainWindow, SOCKET socket, const uint8_t *packet, uint32_t size);
int RefuseOldVoiceRequest(HWND mainWindow, SOCKET socket, const uint8_t *packet, uint32_t size);
// The alert and the box that tell of a chat peer's old-style voice request,
// on the command port or in its chat stream; one at a time, a request
// while the box is up only gets its refusal.
void ShowOldVoiceNotice(HWND owner, const char *user, const char *host);

// The 10-byte PORT and the 12-byte NACK, each in one send: 1 when every byte
// went out at once, else 0 (the caller treats 0 as a failed set-up).  The id
// is echoed as received (network order).
int SendPortReply(SOCKET socket, uint32_t id, uint16_t value);
int SendNackReply(SOCKET socket, uint32_t id, uint32_t reason);

// A command-port socket that has been refused: kept open for a grace
// period so the caller can read the reply and hang up, then closed
// abortively.  Its close notification must go to the main window.
void LingerRefusedSocket(SOCKET socket);
// The main window saw the socket close: forget it (the caller closes it).
bool ForgetRefusedSocket(SOCKET socket);
int RefusedSocketCount();
void CloseRefusedSockets();

// The tick's ageing of the command port's sockets: an accepted connection
// that never completes its request, and a refused caller that never hangs
// up, would otherwise hold a socket for ever.
void AgeCommandPortSockets();
