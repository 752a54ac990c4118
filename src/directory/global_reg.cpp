// The registration workers' shared steps, and the worker of one
// registration with the global directory server.
#include "directory/global_reg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "directory/core/address.h"
#include "directory/core/dir_res.h"
#include "directory/identity.h"
#include "directory/identity_res.h"

// Empty until the first global worker reads it from the settings file. Later workers reuse it, and
// a finished lookup overwrites it with the name the resolver returned.
char DefaultServerAddress[SERVER_NAME_SIZE];
// Both addresses are held in network order and outlive the workers, which reach them through
// ctx->serverIp.
uint32_t GlobalServerIp;
uint32_t VeldServerIp;

namespace {

enum : uint32_t { PROGRAM_VERSION = 3005 };
// Counted in WM_TIMER messages, not in seconds.
enum : uint16_t { REG_REPLY_TICKS = 45 };
// The local worker's texts sit this far above the global worker's.
enum : UINT { VELD_TEXT_OFFSET = 10 };

// Whether the worker's mode reports its progress and errors: only a plain
// registration does; a refresh and a secondary identity at the local
// server stay quiet.
bool Reports(const RegContext *ctx, bool always)
{
    return always || ctx->mode == REG_MODE_REGISTER;
}

// A text passed to RegStatus or RegBox therefore needs its local twin exactly ten ids higher,
// taking the same format arguments.
UINT TextOf(const RegContext *ctx, UINT text)
{
    return ctx->veld ? text + VELD_TEXT_OFFSET : text;
}

void Report(HWND target, int mode, UINT flags, const char *format, va_list args)
{
    // Formatted here, at most 1023 characters, then handed on through "%s" so that a percent sign
    // in the finished text is not taken as a format again.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    ReportMessage(target, mode, flags, "%s", text);
}

} // namespace

// Null before RegOnCreate has stored the context and after RegOnDestroy has cleared it, so message
// handlers must test the result.
RegContext *RegContextOf(HWND hwnd)
{
    return (RegContext *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

void RegStatus(const RegContext *ctx, UINT text, bool always, ...)
{
    if (!Reports(ctx, always))
        return;
    va_list args;
    va_start(args, always);
    Report(StatusWindow, REPORT_STATUS, 0, LoadResString(TextOf(ctx, text)), args);
    va_end(args);
}

// The box runs a message loop, during which the worker can be destroyed. After this call ctx may
// be used only once the window and its context have been checked again.
void RegBox(const RegContext *ctx, UINT text, bool always, ...)
{
    if (!Reports(ctx, always))
        return;
    va_list args;
    va_start(args, always);
    Report(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, LoadResString(TextOf(ctx, text)), args);
    va_end(args);
}

// WM_CLOSE is sent, not posted: the default handling destroys the window and RegOnDestroy frees
// the context before this returns. Callers must not touch ctx afterwards. The IsWindow test covers
// a worker that ended while a box was open.
void RegFinish(HWND hwnd)
{
    if (IsWindow(hwnd))
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

namespace {

// Frees the node as well, leaving the caller's own pointer stale, so a loop over the list must
// stop after this call.
void UnlinkRegNode(RegWindowNode **list, RegWindowNode *node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        *list = node->next;
    if (node->next)
        node->next->prev = node->prev;
    FreeGlobalMem(&node);
}

} // namespace

void CreateRegWorker(HWND parent, const char *className, RegWindowNode **list, const RegStart &start)
{
    // Neither window nor next is set here: the code counts on AllocGlobalMem returning zeroed
    // memory, as a null window is what marks a node as unclaimed.
    RegWindowNode *node = (RegWindowNode *)AllocGlobalMem(sizeof(RegWindowNode));
    if (!node)
        return;
    // Linked before the window exists, without its window yet: the
    // creation claims the node, and the destruction unlinks it.
    RegWindowNode *last = *list;
    while (last && last->next)
        last = last->next;
    node->prev = last;
    if (last)
        last->next = node;
    else
        *list = node;
    // A copy on the stack is enough, because WM_CREATE is handled before CreateWindowExA returns.
    RegStart params = start;
    HWND w = CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, parent, nullptr, AppInstance,
                             &params);
    if (w)
        return;
    // Creation refused before the window claimed its node.
    for (RegWindowNode *n = *list; n; n = n->next) {
        // The list is searched instead of using node directly: if the window had claimed it,
        // RegOnDestroy has already freed it, and only its address may still be compared.
        if (n == node && !n->window) {
            UnlinkRegNode(list, n);
            break;
        }
    }
}

// Claims the waiting list node, fills the context and starts finding the server. Both ways on, a
// dotted address or a finished lookup, lead to UM_REGCONNECT.
BOOL RegOnCreate(HWND hwnd, const CREATESTRUCTA *cs)
{
    const RegStart *start = (const RegStart *)cs->lpCreateParams;
    RegWindowNode **list = start->veld ? &RegLclWindowList : &RegWindowList;
    RegWindowNode *node = nullptr;
    // Runs to the end on purpose: nodes are appended, so the last one without a window is the
    // newest.
    for (RegWindowNode *n = *list; n; n = n->next)
        if (!n->window)
            node = n;
    RegContext *ctx = (RegContext *)AllocGlobalMem(sizeof(RegContext));
    // Tested before the node is claimed, so that on failure CreateRegWorker still finds it without
    // a window and removes it.
    if (!ctx)
        return FALSE;
    if (node)
        node->window = hwnd;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)ctx);
    // Zero is not the empty value of a socket handle, so it is set before anything can lead to
    // RegOnDestroy.
    ctx->socket = INVALID_SOCKET;
    ctx->mode = start->mode;
    ctx->flags = start->flags;
    ctx->veld = start->veld;
    // The texts are copied because the caller's pointers need to last only as long as the
    // creation.
    CopyText(ctx->user, sizeof(ctx->user), start->user);
    CopyText(ctx->host, sizeof(ctx->host), start->host);
    CopyText(ctx->password, sizeof(ctx->password), start->password);
    if (ctx->veld) {
        // Points at the setting itself, not at a copy, so the name stored by RegOnHostResolved
        // lands in the settings in memory.
        ctx->serverName = Settings->VeldServer;
        ctx->serverIp = &VeldServerIp;
    } else {
        if (!DefaultServerAddress[0])
            ReadSettingText(Settings->IniPath, DIRECTORY_SERVER_KEY, DEFAULT_DIRECTORY_SERVER,
                            DefaultServerAddress, sizeof(DefaultServerAddress));
        ctx->serverName = DefaultServerAddress;
        ctx->serverIp = &GlobalServerIp;
    }

    uint32_t dotted = 0;
    if (ParseDottedIPv4(ctx->serverName, &dotted)) {
        ctx->serverIpv4 = dotted;
        *ctx->serverIp = dotted;
        // Posted, so that connecting begins only after the creation has finished.
        PostMessageA(hwnd, UM_REGCONNECT, 0, 0);
        return TRUE;
    }
    ctx->serverIpv4 = 0xFFFFFFFFu;
    // Winsock fills hostEntry later, in the background; the context must stay allocated until the
    // answer comes or the request is cancelled.
    ctx->lookup = WSAAsyncGetHostByName(hwnd, UM_HOSTRESOLVED, ctx->serverName, ctx->hostEntry,
                                        sizeof(ctx->hostEntry));
    if (!ctx->lookup) {
        int err = WSAGetLastError();
        RegBox(ctx, IDS_REG_CANNOT_SEARCH, true, err, WinsockErrorText(err));
        // The window is still being created, so the close is posted and the creation reported as
        // successful; cleanup then takes the usual path through RegOnDestroy.
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

void RegOnDestroy(HWND hwnd)
{
    RegContext *ctx = RegContextOf(hwnd);
    if (ctx) {
        // Cancelled before the context is freed, since a lookup still running would write into its
        // hostEntry.
        if (ctx->lookup)
            WSACancelAsyncRequest(ctx->lookup);
        HardCloseSocketVar(&ctx->socket);
        ctx->state = REG_STATE_FINISHED;
        // Cleared ahead of the free, so that a message arriving late finds no context instead of a
        // stale one.
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        FreeGlobalMem(&ctx);
    }
    // The context may be missing here, and with it the veld flag, so both lists are searched.
    for (RegWindowNode **list : {&RegWindowList, &RegLclWindowList}) {
        for (RegWindowNode *n = *list; n; n = n->next) {
            if (n->window == hwnd) {
                UnlinkRegNode(list, n);
                return;
            }
        }
    }
}

void RegOnPaint(HWND hwnd)
{
    // The pair draws nothing but validates the window; without it Windows would keep sending
    // WM_PAINT.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

void RegOnHostResolved(HWND hwnd, LPARAM lParam)
{
    RegContext *ctx = RegContextOf(hwnd);
    if (!ctx)
        return;
    // The request is over, so RegOnDestroy must not try to cancel it.
    ctx->lookup = nullptr;
    int err = WSAGETASYNCERROR(lParam);
    const hostent *he = (const hostent *)ctx->hostEntry;
    // A lookup can succeed and still give no usable address; an empty list or one that is not IPv4
    // is reported as WSANO_DATA.
    if (!err && (!he->h_addr_list || !he->h_addr_list[0] || he->h_length != 4))
        err = WSANO_DATA;
    if (err) {
        // A server that cannot be found is no fault of this computer: the
        // status bar says so without stopping the user with a box.
        RegStatus(ctx, IDS_REG_CANNOT_LOCATE, false, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    // Writes through to the shared name, so both buffers serverName can point to must hold
    // SERVER_NAME_SIZE bytes.
    if (he->h_name && he->h_name[0])
        CopyText(ctx->serverName, SERVER_NAME_SIZE, he->h_name);
    std::memcpy(ctx->serverIp, he->h_addr_list[0], 4);
    PostMessageA(hwnd, UM_REGCONNECT, 0, 0);
}

void RegOnConnect(HWND hwnd)
{
    RegContext *ctx = RegContextOf(hwnd);
    if (!ctx)
        return;
    if (!ctx->veld) {
        ctx->mode = REG_MODE_REGISTER;
        // Kept in network order for the global server and in host order for the local one.
        // GlobalOnConnected converts it back before building the packet, so counter 5 goes out as
        // 00 00 00 05.
        ctx->sequence = htonl(RequestCounter);
    } else {
        ctx->sequence = RequestCounter;
    }
    RequestCounter++;
    // RegOnTimer counts nothing in this state, so no timeout can strike while the socket is being
    // set up.
    ctx->state = REG_STATE_RESOLVING;
    ctx->socket = INVALID_SOCKET;
    ctx->ticks = 0;

    int err = CreateBoundSocket(&ctx->socket, SOCK_STREAM, INADDR_ANY, 0);
    if (err) {
        RegBox(ctx, IDS_REG_CANNOT_CREATE_SOCKET, false, err, WinsockErrorText(err));
    } else if (WSAAsyncSelect(ctx->socket, hwnd, UM_SOCKETEVENT, FD_CONNECT) == SOCKET_ERROR) {
        err = WSAGetLastError();
        RegBox(ctx, IDS_REG_CANNOT_CONNECT, false, err, WinsockErrorText(err));
    }
    // The box ran a message loop: the worker may be gone.
    if (err) {
        // The pointer comparison also catches a window handle that was reused for another worker;
        // ctx itself is not read until both tests pass.
        if (!IsWindow(hwnd) || RegContextOf(hwnd) != ctx)
            return;
        HardCloseSocketVar(&ctx->socket);
        RegStatus(ctx, IDS_REG_ERROR, false);
        RegFinish(hwnd);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ctx->veld ? VELD_SERVER_PORT : GLOBAL_SERVER_PORT);
    to.sin_addr.s_addr = *ctx->serverIp;
    // An immediate refusal is left to the connect timeout.
    connect(ctx->socket, (const sockaddr *)&to, sizeof(to));
    // WSAAsyncSelect made the socket non-blocking, so the outcome arrives later as UM_SOCKETEVENT.
    // The state has to be set before this handler returns, as a connect report in another state is
    // ignored.
    ctx->state = REG_STATE_CONNECTING;
    ctx->ticks = 0;
    RegStatus(ctx, IDS_REG_WAITING, false);
}

// One counter serves both phases: it is zeroed when connecting starts and again when the request
// has been sent. In other states the timer does nothing.
void RegOnTimer(HWND hwnd)
{
    RegContext *ctx = RegContextOf(hwnd);
    if (!ctx)
        return;
    if (ctx->state == REG_STATE_CONNECTING) {
        if (TickCountUp(&ctx->ticks, (uint32_t)ConnectTimeout)) {
            RegStatus(ctx, IDS_REG_CONNECT_TIMEOUT, false);
            RegFinish(hwnd);
        }
    } else if (ctx->state == REG_STATE_WAITING) {
        if (TickCountUp(&ctx->ticks, REG_REPLY_TICKS)) {
            RegStatus(ctx, IDS_REG_REPLY_TIMEOUT, false);
            RegFinish(hwnd);
        }
    }
}

// Returns 0 or the Winsock error code, ready for the caller's message.
int RegSendPacket(RegContext *ctx, const uint8_t *packet, size_t size)
{
    SendMessageA(StatusWindow, UM_NETACTIVITY, 1, 0);
    if (send(ctx->socket, (const char *)packet, (int)size, 0) == SOCKET_ERROR)
        return WSAGetLastError();
    return 0;
}

size_t RegReceive(RegContext *ctx, uint8_t *buf, size_t need)
{
    SendMessageA(StatusWindow, UM_NETACTIVITY, 2, 0);
    if (!need || ctx->socket == INVALID_SOCKET)
        return 0;
    int got = recv(ctx->socket, (char *)buf, (int)need, 0);
    // A closed connection, an error and "nothing there yet" all come back as 0, which is what ends
    // the read loop under FD_CLOSE.
    return got > 0 ? (size_t)got : 0;
}

namespace {

// Reads what the reply still lacks, as much as one receive gives.  True
// once the reply is whole.
bool ReadRegReply(RegContext *ctx, size_t *got)
{
    // The readers ask for no more than the reply still lacks and keep only
    // the fields they read: neither a short stated length nor a huge one
    // leads to a read past the reply or to memory spent.
    uint8_t buf[512];
    // One call takes at most 512 bytes. A local reply of 600 arrives as 2, then 512, then 86, with
    // a further FD_READ after each receive while data is waiting.
    size_t need = ctx->veld ? ctx->veldReply.Need() : ctx->reply.Need();
    *got = RegReceive(ctx, buf, need < sizeof(buf) ? need : sizeof(buf));
    if (ctx->veld) {
        ctx->veldReply.Feed(buf, *got);
        return ctx->veldReply.Done();
    }
    ctx->reply.Feed(buf, *got);
    return ctx->reply.Done();
}

} // namespace

// The caller supplies what differs between workers: connected sends the request, and replied acts
// on the whole reply. Either may destroy the worker, so ctx is not used after they return.
void RegOnSocketEvent(HWND hwnd, LPARAM lParam, RegStep connected, RegStep replied)
{
    RegContext *ctx = RegContextOf(hwnd);
    if (!ctx)
        return;
    int err = WSAGETSELECTERROR(lParam);
    if (err) {
        RegStatus(ctx, IDS_REG_NO_RESPONSE, false, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
        if (ctx->state == REG_STATE_CONNECTING)
            connected(hwnd, ctx);
        break;
    case FD_READ: {
        size_t got;
        // An unfinished reply is no error; the reader keeps what it has and the next FD_READ goes
        // on from there.
        if (ctx->state != REG_STATE_WAITING || !ReadRegReply(ctx, &got))
            break;
        // Closed before the reply is acted on, because that step may show a box, whose message
        // loop would go on delivering events of an open socket.
        HardCloseSocketVar(&ctx->socket);
        replied(hwnd, ctx);
        break;
    }
    case FD_CLOSE: {
        // A server that answers and hangs up at once may have its close
        // reported before the reply is read: what it sent is read first.
        // The reply is read in steps (its length, then the rest), so a
        // few receives may be needed.
        bool done = false;
        // Starts at 1 only to enter the loop; a receive that brings nothing ends it with the reply
        // incomplete.
        size_t got = 1;
        while (ctx->state == REG_STATE_WAITING && !done && got)
            done = ReadRegReply(ctx, &got);
        if (!done) {
            RegFinish(hwnd);
            break;
        }
        HardCloseSocketVar(&ctx->socket);
        replied(hwnd, ctx);
        break;
    }
    default:
        break;
    }
}

namespace {

void GlobalOnConnected(HWND hwnd, RegContext *ctx)
{
    // A new WSAAsyncSelect replaces the earlier one, so connect events are no longer reported.
    if (WSAAsyncSelect(ctx->socket, hwnd, UM_SOCKETEVENT, FD_READ) == SOCKET_ERROR) {
        int err = WSAGetLastError();
        RegBox(ctx, IDS_REG_CANNOT_CONNECT, true, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    uint8_t packet[REGS_SIZE];
    BuildGlobalRegister(packet, sizeof(packet), ntohl(ctx->sequence), PROGRAM_VERSION, (uint32_t)LocalDirect,
                        ctx->user, ctx->host, ctx->password);
    int err = RegSendPacket(ctx, packet, sizeof(packet));
    // The packet contains the password, so it is wiped before the result is looked at, on success
    // and failure alike. Unlike memset, SecureZeroMemory is not optimized away.
    SecureZeroMemory(packet, sizeof(packet));
    if (err) {
        RegBox(ctx, IDS_REG_CANNOT_SEND, true, err, WinsockErrorText(err));
        RegFinish(hwnd);
        return;
    }
    // This reply has one fixed length, so least and most are equal. The reader must be started
    // before the state becomes WAITING, which is what lets RegOnSocketEvent read into it.
    ctx->reply.Start(GLOBAL_REPLY_SIZE, GLOBAL_REPLY_SIZE);
    ctx->ticks = 0;
    ctx->state = REG_STATE_WAITING;
}

void ShowPasswordRefusal()
{
    char page[260];
    ReadSettingText(Settings->IniPath, PASSWORD_HELP_KEY, DEFAULT_PASSWORD_HELP, page, sizeof(page));
    // The resource text is itself the format here and takes the help page as its argument, which
    // is why this box is not shown through "%s" like the others.
    ReportMessage(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, LoadResString(IDS_PASSWORD_REFUSED_BOX), page);
}

void GlobalOnReply(HWND hwnd, RegContext *ctx)
{
    // The reply and the flag are taken into locals first: the boxes below run message loops, and
    // the context may be gone when they close.
    RegReply reply = ReadGlobalRegisterReply(ctx->reply);
    bool secondary = (ctx->flags & REG_FLAG_SECONDARY) != 0;
    // Set before a box can open, so the timer can't report a reply timeout behind it.
    ctx->state = REG_STATE_FINISHED;
    int status = RegReplyStatusText(reply, false);
    if (status)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, "%s", LoadResString(status));
    int box = RegReplyBoxText(reply, false);
    if (box == IDS_PASSWORD_REFUSED_BOX)
        ShowPasswordRefusal();
    else if (box)
        ReportMessage(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, "%s", LoadResString(box));
    // Only the main identity is marked and its dialog opened; a refused secondary one gets just
    // the messages. The command is posted, so it is handled after this worker has finished.
    if (reply == RegReply::DeclinedPassword && !secondary) {
        MarkIdentityRefused();
        PostMessageA(MainWindow, WM_COMMAND, IDM_LOCAL_INFO, 0);
    }
    RegFinish(hwnd);
}

} // namespace

LRESULT CALLBACK RegisterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Returning -1 makes CreateWindowExA destroy the window and return null, which CreateRegWorker
    // then handles.
    case WM_CREATE: return RegOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_DESTROY: RegOnDestroy(hwnd); return 0;
    case WM_PAINT: RegOnPaint(hwnd); return 0;
    case WM_TIMER: RegOnTimer(hwnd); return 0;
    case UM_SOCKETEVENT: RegOnSocketEvent(hwnd, lParam, GlobalOnConnected, GlobalOnReply); return 0;
    case UM_HOSTRESOLVED: RegOnHostResolved(hwnd, lParam); return 0;
    case UM_REGCONNECT: RegOnConnect(hwnd); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void StartRegistration(HWND parent, const char *user, const char *host, const char *password, int secondary)
{
    // Secondary travels as a flag and the mode stays a plain registration, so progress is still
    // reported; GlobalOnReply reads the flag. The final 0 selects the global server and has to
    // agree with the list passed below.
    RegStart start{user, host, password, secondary ? REG_FLAG_SECONDARY : 0u, REG_MODE_REGISTER, 0};
    CreateRegWorker(parent, "MirvakRegister", &RegWindowList, start);
}
