// The registration workers: one hidden window per attempt to register an
// identity with the global directory server ("MirvakRegister") or the
// local VELD server ("MirvakRegLcl").  Both share the context record and
// the steps up to the connection; each sends and reads its own packets.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "directory/core/dir_wire.h"
#include "directory/identity.h"

// The built-in name of the global directory server and the key that may
// name another one.
#define DEFAULT_DIRECTORY_SERVER "directory.mirvak.net"
#define DIRECTORY_SERVER_KEY "DIRECTORY_SERVER"
// Where a user whose password the server refused finds help.
#define DEFAULT_PASSWORD_HELP "http://www.mirvak.net/password.html"
#define PASSWORD_HELP_KEY "PASSWORD_HELP"

enum : size_t { SERVER_NAME_SIZE = 150 };

extern char DefaultServerAddress[SERVER_NAME_SIZE]; // global server; canonical name once resolved
extern uint32_t GlobalServerIp;  // network order, 0 until resolved
extern uint32_t VeldServerIp;    // network order, 0 until resolved

enum : uint32_t {
    REG_STATE_RESOLVING = 0,
    REG_STATE_FINISHED = 1,
    REG_STATE_CONNECTING = 2,
    REG_STATE_WAITING = 8,
};
enum : uint32_t { REG_FLAG_SECONDARY = 1 };

// One per worker window, in window long 0.
struct RegContext {
    uint32_t mode;       // REG_MODE_*
    uint32_t sequence;   // global: network order; VELD: as counted
    uint32_t state;      // REG_STATE_*
    SOCKET socket;       // INVALID_SOCKET when none
    uint16_t ticks;      // relayed ticks in states 2 and 8
    char *serverName;    // DefaultServerAddress or Settings->VeldServer
    GlobalReplyReader reply;    // the global worker's reply
    VeldReplyReader veldReply;  // the VELD worker's reply
    uint32_t *serverIp;  // GlobalServerIp or VeldServerIp
    HANDLE lookup;       // pending host look-up, 0 when none
    uint32_t serverIpv4; // the name read as dotted IPv4, all ones for a name
    char hostEntry[MAXGETHOSTSTRUCT];
    char user[49];
    char host[150];
    char password[8];
    uint32_t flags;      // REG_FLAG_SECONDARY (global worker)
    uint32_t veld;       // 1 for the local server's worker
    uint32_t carriedProfile; // the packet sent carried the profile
};

// What the creation parameters of a worker carry.
struct RegStart {
    const char *user;
    const char *host;
    const char *password;
    uint32_t flags;
    uint32_t mode;
    uint32_t veld;
};

// Steps both workers share (the window procedures dispatch to them).
BOOL RegOnCreate(HWND hwnd, const CREATESTRUCTA *cs);
void RegOnDestroy(HWND hwnd);
void RegOnPaint(HWND hwnd);
void RegOnHostResolved(HWND hwnd, LPARAM lParam);
void RegOnConnect(HWND hwnd);
void RegOnTimer(HWND hwnd);
RegContext *RegContextOf(HWND hwnd);
// Ends the attempt: the worker destroys itself.
void RegFinish(HWND hwnd);
// A status text or box of the worker, when its mode reports them
// (always: shown whatever the mode).  text is the global worker's id; the
// local worker's text has the id 10 above it.
void RegStatus(const RegContext *ctx, UINT text, bool always, ...);
void RegBox(const RegContext *ctx, UINT text, bool always, ...);
// Sends one packet on the worker's socket with the activity light; the
// WinSock error, or 0.
int RegSendPacket(RegContext *ctx, const uint8_t *packet, size_t size);
// Reads what the socket holds, at most `need` bytes, into buf; the count.
size_t RegReceive(RegContext *ctx, uint8_t *buf, size_t need);
// A step of one worker's own.
typedef void (*RegStep)(HWND hwnd, RegContext *ctx);
// The socket events, alike for both workers: connected sends the worker's
// packet, replied acts on the complete reply (the socket already closed).
void RegOnSocketEvent(HWND hwnd, LPARAM lParam, RegStep connected, RegStep replied);
// Creates one worker of the class and links it in list.
void CreateRegWorker(HWND parent, const char *className, RegWindowNode **list, const RegStart &start);

// The workers' window procedures: "MirvakRegister" and "MirvakRegLcl".
LRESULT CALLBACK RegisterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RegLclWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
