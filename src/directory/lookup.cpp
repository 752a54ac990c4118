// Address lookup: the Chat Connection dialog.
#include "directory/lookup.h"

#include <cstring>

#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "directory/core/address.h"
#include "directory/core/dir_res.h"
#include "directory/global_reg.h"
#include "directory/lookup_res.h"

uint16_t LookupState = LOOKUP_FINISHED;
SOCKET LookupSocket = INVALID_SOCKET;
uint16_t LookupTicks;
uint32_t LookupSequence;

namespace {

// The open Chat Connection dialog: the lookup state is global, so a second
// dialog would steal the first one's socket and counters.
HWND ChatConnDialog;

const UINT_PTR kLookupTimer = 1;

LookupContext *ContextOf(HWND dialog)
{
    return (LookupContext *)GetWindowLongPtrA(dialog, DWLP_USER);
}

void ShowStopBox(HWND dialog, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ReportMessageV(dialog, REPORT_BOX, MB_OK | MB_ICONSTOP, format, args);
    va_end(args);
}

void ShowStatus(UINT textId)
{
    if (StatusWindow)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, "%s", LoadResString(textId));
}

void ShowNetActivity(WPARAM direction)
{
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, direction, 0);
}

// Ready: the address can be edited and OK pressed; busy: only Cancel.
void SetDialogBusy(HWND dialog, bool busy)
{
    HWND edit = GetDlgItem(dialog, IDC_CHATCONN_ADDRESS);
    // Move the focus first: disabling the focused control leaves the dialog
    // without keyboard input.
    SetFocus(busy ? GetDlgItem(dialog, IDCANCEL) : edit);
    EnableWindow(edit, !busy);
    EnableWindow(GetDlgItem(dialog, IDOK), !busy);
    if (!busy)
        SetFocus(edit);
}

void CloseLookup(LookupContext *ctx)
{
    HardCloseSocketVar(&LookupSocket);
    LookupState = LOOKUP_FINISHED;
    ctx->veldReply.Start();
    ctx->globalReply.Start(GLOBAL_REPLY_SIZE, GLOBAL_LOOKUP_REPLY_MAX);
}

void EndChatConnDialog(HWND dialog, LookupContext *ctx, INT_PTR result)
{
    if (ctx->hostLookup) {
        WSACancelAsyncRequest(ctx->hostLookup);
        ctx->hostLookup = 0;
    }
    CloseLookup(ctx);
    KillTimer(dialog, kLookupTimer);
    EndDialog(dialog, result);
}

void FinishResolved(HWND dialog, LookupContext *ctx, uint32_t address)
{
    ctx->address = address;
    *ctx->addressOut = address;
    EndChatConnDialog(dialog, ctx, 1);
}

// Resolves the host part: a dotted address at once, a name through an
// asynchronous look-up.  failText is the box for a look-up that cannot
// start.
void ResolveHostPart(HWND dialog, LookupContext *ctx, UINT failText)
{
    uint32_t address = 0;
    // 0.0.0.0 would reach this machine, not the peer: it goes to the name
    // service, which does not resolve it to a usable address either.
    if (ParseDottedIPv4(ctx->hostOut, &address) && address != 0) {
        FinishResolved(dialog, ctx, address);
        return;
    }
    ctx->hostLookup = WSAAsyncGetHostByName(dialog, UM_HOSTRESOLVED, ctx->hostOut, ctx->hostEntry,
                                            sizeof(ctx->hostEntry));
    if (!ctx->hostLookup) {
        int error = WSAGetLastError();
        ShowStopBox(dialog, LoadResString(failText), ctx->hostOut, error, WinsockErrorText(error));
        if (IsWindow(dialog))
            SetDialogBusy(dialog, false);
        return;
    }
    SetDialogBusy(dialog, true);
}

// The global lookup after a failed VELD lookup, without a further OK.
void FallBackToGlobal(HWND dialog)
{
    if (!StartLookup(dialog, LOOKUP_GLOBAL) && IsWindow(dialog))
        SetDialogBusy(dialog, false);
}

// A lookup that went wrong before a reply: VELD falls back silently, the
// global one says why.  error is the WinSock error for textId's "%d: %s".
void FailLookup(HWND dialog, LookupContext *ctx, UINT textId, int error)
{
    CloseLookup(ctx);
    if (ctx->serverKind == LOOKUP_VELD) {
        FallBackToGlobal(dialog);
        return;
    }
    ShowStopBox(dialog, LoadResString(textId), error, WinsockErrorText(error));
    if (IsWindow(dialog))
        SetDialogBusy(dialog, false);
}

void SendLookupRequest(HWND dialog, LookupContext *ctx)
{
    if (WSAAsyncSelect(LookupSocket, dialog, UM_SOCKETEVENT, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        FailLookup(dialog, ctx, IDS_LOOKUP_CONNECT_FAILED, WSAGetLastError());
        return;
    }
    uint32_t counter = ntohl(LookupSequence);
    uint8_t rqst[RQST_SIZE];
    uint8_t *packet = rqst;
    size_t length;
    if (ctx->serverKind == LOOKUP_VELD) {
        length = BuildVeldLookup(nullptr, 0, counter, AppName, uint16_t(THIS_PROTOCOL_VERSION), ctx->userOut,
                                 ctx->hostOut);
        packet = (uint8_t *)AllocGlobalMem(length);
        if (!packet) {
            FailLookup(dialog, ctx, IDS_LOOKUP_SEND_FAILED, WSAENOBUFS);
            return;
        }
        BuildVeldLookup(packet, length, counter, AppName, uint16_t(THIS_PROTOCOL_VERSION), ctx->userOut,
                        ctx->hostOut);
    } else {
        length = BuildGlobalLookup(rqst, sizeof(rqst), counter, ctx->userOut, ctx->hostOut);
    }
    ShowNetActivity(1);
    int sent = send(LookupSocket, (const char *)packet, (int)length, 0);
    int error = sent == SOCKET_ERROR ? WSAGetLastError() : WSAEWOULDBLOCK;
    if (packet != rqst)
        FreeGlobalMem(&packet);
    if (sent != (int)length) {
        // A part sent would leave the server waiting for the rest forever.
        FailLookup(dialog, ctx, IDS_LOOKUP_SEND_FAILED, error);
        return;
    }
    LookupState = LOOKUP_WAITING;
    LookupTicks = 0;
}

// A refusal goes to the status bar and into a box.
void ShowRefusal(HWND dialog, LookupReply reply, bool veld)
{
    UINT text = (UINT)LookupReplyText(reply, veld);
    ShowStatus(text);
    ShowStopBox(dialog, "%s", LoadResString(text));
}

// A server found the user: its address, or the host part resolved here.
void UseFoundAddress(HWND dialog, LookupContext *ctx, const LookupResult &result, bool veld)
{
    ShowStatus(veld ? IDS_VELD_LOOKUP_FOUND : IDS_LOOKUP_FOUND);
    ctx->address = result.address;
    if (result.reply == LookupReply::ResolveHost)
        ResolveHostPart(dialog, ctx, veld ? IDS_VELD_LOOKUP_SEARCH_FAILED : IDS_LOOKUP_SEARCH_FAILED);
    else
        FinishResolved(dialog, ctx, result.address);
}

void ActOnGlobalReply(HWND dialog, LookupContext *ctx, const LookupResult &result)
{
    // An address of 0 names no host: it would connect to this machine.
    bool found = (result.reply == LookupReply::Found && result.address != 0) ||
                 result.reply == LookupReply::ResolveHost;
    if (found) {
        UseFoundAddress(dialog, ctx, result, false);
        return;
    }
    ShowRefusal(dialog, result.reply == LookupReply::NotInDatabase ? result.reply : LookupReply::Failed, false);
    if (IsWindow(dialog))
        SetDialogBusy(dialog, false);
}

void ActOnVeldReply(HWND dialog, LookupContext *ctx, const LookupResult &result)
{
    if (result.reply == LookupReply::NotInDatabase || result.reply == LookupReply::Failed) {
        ShowRefusal(dialog, result.reply, true);
        if (IsWindow(dialog))
            FallBackToGlobal(dialog);
        return;
    }
    // A reply too short for its fields, or one naming address 0, resolves
    // nothing: the global server may still know the user.
    if (result.reply == LookupReply::Malformed ||
        (result.reply == LookupReply::Found && result.address == 0)) {
        FallBackToGlobal(dialog);
        return;
    }
    UseFoundAddress(dialog, ctx, result, true);
}

// Gathers what the socket holds of the reply; true once it is complete.
bool GatherReply(LookupContext *ctx)
{
    uint8_t chunk[512];
    // Bounded: a long VELD reply is drained over further notifications.
    for (int round = 0; round < 16; round++) {
        bool veld = ctx->serverKind == LOOKUP_VELD;
        size_t need = veld ? ctx->veldReply.Need() : ctx->globalReply.Need();
        if (need == 0)
            break;
        if (need > sizeof(chunk))
            need = sizeof(chunk);
        int got = recv(LookupSocket, (char *)chunk, (int)need, 0);
        if (got <= 0)
            break;
        if (veld)
            ctx->veldReply.Feed(chunk, (size_t)got);
        else
            ctx->globalReply.Feed(chunk, (size_t)got);
    }
    return ctx->serverKind == LOOKUP_VELD ? ctx->veldReply.Done() : ctx->globalReply.Done();
}

void ReadLookupReply(HWND dialog, LookupContext *ctx, bool closed)
{
    if (LookupState != LOOKUP_WAITING)
        return;
    ShowNetActivity(2);
    if (!GatherReply(ctx)) {
        // The server hung up before its reply was whole: no more will come.
        if (closed)
            FailLookup(dialog, ctx, IDS_LOOKUP_NO_RESPONSE, WSAECONNRESET);
        return;
    }
    LookupResult result = ctx->serverKind == LOOKUP_VELD ? ReadVeldLookupReply(ctx->veldReply)
                                                         : ReadGlobalLookupReply(ctx->globalReply);
    uint16_t kind = ctx->serverKind;
    CloseLookup(ctx);
    if (kind == LOOKUP_VELD)
        ActOnVeldReply(dialog, ctx, result);
    else
        ActOnGlobalReply(dialog, ctx, result);
}

BOOL ChatConnOnInitDialog(HWND dialog, LookupContext *ctx)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)ctx);
    ChatConnDialog = dialog;
    ctx->veldReply.Start();
    ctx->globalReply.Start(GLOBAL_REPLY_SIZE, GLOBAL_LOOKUP_REPLY_MAX);
    SendDlgItemMessageA(dialog, IDC_CHATCONN_ADDRESS, EM_LIMITTEXT, ADDRESS_BLOCK - 1, 0);
    if (ctx->initialAddress && ctx->initialAddress[0]) {
        SetDlgItemTextA(dialog, IDC_CHATCONN_ADDRESS, ctx->initialAddress);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    CheckDlgButton(dialog, IDC_CHATCONN_DIRECT, ctx->direct ? BST_CHECKED : BST_UNCHECKED);
    SetTimer(dialog, kLookupTimer, 1000, nullptr);
    return TRUE;
}

void ChatConnOnOk(HWND dialog, LookupContext *ctx)
{
    // A press while a lookup runs (a posted OK) must not start a second one.
    if (LookupState != LOOKUP_FINISHED || ctx->hostLookup)
        return;
    char text[ADDRESS_BLOCK];
    char address[ADDRESS_BLOCK];
    GetDlgItemTextA(dialog, IDC_CHATCONN_ADDRESS, text, sizeof(text));
    // A mirvak: link names its address after the scheme.
    if (ParseMirvakLink(text, address, sizeof(address)) == MirvakLink::None)
        CopyText(address, sizeof(address), text);
    if (!SplitAddress(address, ctx->userOut, USER_FIELD, ctx->hostOut, HOST_FIELD))
        return;
    if (IsDlgButtonChecked(dialog, IDC_CHATCONN_DIRECT) == BST_CHECKED) {
        ResolveHostPart(dialog, ctx, IDS_LOOKUP_SEARCH_FAILED);
        return;
    }
    bool started = Settings->VeldServer[0] && StartLookup(dialog, LOOKUP_VELD);
    if (!started && IsWindow(dialog))
        started = StartLookup(dialog, LOOKUP_GLOBAL);
    if (IsWindow(dialog))
        SetDialogBusy(dialog, started);
}

void ChatConnOnCommand(HWND dialog, LookupContext *ctx, int id)
{
    switch (id) {
    case IDOK: ChatConnOnOk(dialog, ctx); break;
    case IDCANCEL: EndChatConnDialog(dialog, ctx, 0); break;
    case IDC_CHATCONN_HELP: ShowHelp(dialog, HELP_CONTEXT, HELP_CONTEXT_CHATCONN); break;
    }
}

void ChatConnOnTimer(HWND dialog, LookupContext *ctx)
{
    bool timedOut = false;
    if (LookupState == LOOKUP_CONNECTING)
        timedOut = TickCountUp(&LookupTicks, (uint32_t)ConnectTimeout);
    else if (LookupState == LOOKUP_WAITING)
        timedOut = TickCountUp(&LookupTicks, LOOKUP_REPLY_TICKS);
    if (timedOut)
        FailLookup(dialog, ctx, IDS_LOOKUP_TIMEOUT, 0);
}

void ChatConnOnSocketEvent(HWND dialog, LookupContext *ctx, SOCKET socket, LPARAM lParam)
{
    if (LookupSocket == INVALID_SOCKET || socket != LookupSocket)
        return;
    int error = WSAGETSELECTERROR(lParam);
    if (error) {
        FailLookup(dialog, ctx, IDS_LOOKUP_NO_RESPONSE, error);
        return;
    }
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
        if (LookupState == LOOKUP_CONNECTING)
            SendLookupRequest(dialog, ctx);
        break;
    case FD_READ: ReadLookupReply(dialog, ctx, false); break;
    case FD_CLOSE: ReadLookupReply(dialog, ctx, true); break;
    }
}

void ChatConnOnHostResolved(HWND dialog, LookupContext *ctx, HANDLE task, LPARAM lParam)
{
    if (!ctx->hostLookup || task != ctx->hostLookup)
        return;
    ctx->hostLookup = 0;
    int error = WSAGETASYNCERROR(lParam);
    const hostent *entry = (const hostent *)ctx->hostEntry;
    uint32_t address = 0;
    if (!error) {
        if (entry->h_length == 4 && entry->h_addr_list && entry->h_addr_list[0])
            std::memcpy(&address, entry->h_addr_list[0], 4);
        if (address == 0)
            error = WSAHOST_NOT_FOUND;
    }
    if (error) {
        ShowStopBox(dialog, LoadResString(IDS_LOOKUP_HOST_NOT_FOUND), ctx->hostOut, error, WinsockErrorText(error));
        if (IsWindow(dialog))
            SetDialogBusy(dialog, false);
        return;
    }
    if (entry->h_name)
        CopyText(ctx->hostOut, HOST_FIELD, entry->h_name);
    FinishResolved(dialog, ctx, address);
}

void ChatConnOnDestroy(HWND dialog, LookupContext *ctx)
{
    if (ctx) {
        if (ctx->hostLookup)
            WSACancelAsyncRequest(ctx->hostLookup);
        ctx->hostLookup = 0;
        CloseLookup(ctx);
    }
    KillTimer(dialog, kLookupTimer);
    if (ChatConnDialog == dialog)
        ChatConnDialog = nullptr;
}

} // namespace

int StartLookup(HWND dialog, uint16_t kind)
{
    LookupContext *ctx = ContextOf(dialog);
    ctx->serverKind = kind;
    LookupSequence = htonl(RequestCounter);
    RequestCounter++;
    CloseLookup(ctx);
    LookupState = LOOKUP_STARTING;
    LookupTicks = 0;

    SOCKET s;
    int error = CreateBoundSocket(&s, SOCK_STREAM, htonl(INADDR_ANY), 0);
    if (error) {
        // Finished, so that a later OK may start again.
        LookupState = LOOKUP_FINISHED;
        ShowStopBox(dialog, LoadResString(IDS_LOOKUP_SOCKET_FAILED), error, WinsockErrorText(error));
        return 0;
    }
    if (WSAAsyncSelect(s, dialog, UM_SOCKETEVENT, FD_CONNECT) == SOCKET_ERROR) {
        error = WSAGetLastError();
        HardCloseSocketVar(&s);
        LookupState = LOOKUP_FINISHED;
        ShowStopBox(dialog, LoadResString(IDS_LOOKUP_CONNECT_FAILED), error, WinsockErrorText(error));
        return 0;
    }
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = kind == LOOKUP_VELD ? VeldServerIp : GlobalServerIp;
    server.sin_port = htons(kind == LOOKUP_VELD ? VELD_SERVER_PORT : GLOBAL_SERVER_PORT);
    if (server.sin_addr.s_addr == 0) {
        // No registration has resolved this server yet, and a connect to
        // 0.0.0.0 would reach this machine: fail as an unreachable server.
        PostMessageA(dialog, UM_SOCKETEVENT, (WPARAM)s, WSAMAKESELECTREPLY(FD_CONNECT, WSAEADDRNOTAVAIL));
    } else {
        // An immediate error other than "would block" is left to the timeout.
        connect(s, (const sockaddr *)&server, sizeof(server));
    }
    LookupState = LOOKUP_CONNECTING;
    LookupTicks = 0;
    LookupSocket = s;
    ShowStatus(IDS_LOOKUP_REQUESTED);
    return 1;
}

INT_PTR CALLBACK ChatConnDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LookupContext *ctx = ContextOf(dialog);
    if (HelpHookMsg && msg == HelpHookMsg) {
        PostMessageA(dialog, WM_COMMAND, IDC_CHATCONN_HELP, 0);
        return TRUE;
    }
    if (msg == WM_INITDIALOG)
        return ChatConnOnInitDialog(dialog, (LookupContext *)lParam);
    if (msg == WM_DESTROY) {
        ChatConnOnDestroy(dialog, ctx);
        return FALSE;
    }
    if (!ctx)
        return FALSE;
    switch (msg) {
    case WM_COMMAND: ChatConnOnCommand(dialog, ctx, LOWORD(wParam)); return TRUE;
    case WM_TIMER: ChatConnOnTimer(dialog, ctx); return TRUE;
    case UM_SOCKETEVENT: ChatConnOnSocketEvent(dialog, ctx, (SOCKET)wParam, lParam); return TRUE;
    case UM_HOSTRESOLVED: ChatConnOnHostResolved(dialog, ctx, (HANDLE)wParam, lParam); return TRUE;
    }
    return FALSE;
}

int ResolveChatAddress(HWND parent, char *hostOut, uint32_t *addressOut, const char *address, char *userOut,
                       const char *subject, int direct)
{
    (void)subject; // passed through untouched: the caller keeps it
    if (ChatConnDialog && IsWindow(ChatConnDialog)) {
        SetForegroundWindow(ChatConnDialog);
        BringWindowToTop(ChatConnDialog);
        return 0;
    }
    LookupContext *ctx = (LookupContext *)AllocGlobalMem(sizeof(LookupContext));
    if (!ctx)
        return 0;
    ctx->hostOut = hostOut;
    ctx->userOut = userOut;
    ctx->addressOut = addressOut;
    ctx->initialAddress = address;
    ctx->direct = direct;
    INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CHAT_CONNECTION), parent, ChatConnDlgProc,
                                     (LPARAM)ctx);
    FreeGlobalMem(&ctx);
    return result == 1 ? 1 : 0;
}
