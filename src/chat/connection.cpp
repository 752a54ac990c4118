// Chat connections: opening, the chat request that an outgoing connection
// sends, the record of an accepted incoming one, and closing.
#include "chat/connection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "base/user.h"
#include "chat/chat_conn_res.h"
#include "chat/core/peer_versions.h"
#include "chat/core/sentence.h"
#include "chat/inband.h"
#include "chat/text_pane.h"
#include "chat/transport.h"

ConnectionRecord *ConnectionList;
uint16_t ConnectionCount;
uint16_t PendingConnections;
uint16_t ListIntroCount;

namespace {

// Ids from one run must not match the ids of an earlier run that a peer or
// a late connect-back may still hold, so the counter starts somewhere new.
uint32_t SeedRequestCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = (uint64_t)now.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 32) ^ GetTickCount();
    // splitmix64 finaliser: every input bit reaches every output bit.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return (uint32_t)(x ^ (x >> 31));
}

const u_short kChatPort = COMMAND_PORT;
const char kRemoteClass[] = "MirvakRemote";

// Creates a chat window, counted as pending while it is made so that a
// request read in the meantime finds no room for itself.
HWND CreateChatWindow(const char *title)
{
    PendingConnections++;
    // The bar and the pane cover the window; clipping them keeps its own
    // painting from reaching theirs.
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;
    HWND window = CreateWindowExA(0, kRemoteClass, title, style, 0, 0, 0, 0, MainWindow,
                                  (HMENU)(INT_PTR)ID_CHAT_WINDOW, AppInstance, nullptr);
    PendingConnections--;
    return window;
}

// The main window lays its children out again on WM_SIZE, reading its own
// client area; the chat windows take their places from the new count.
void RelayoutMain()
{
    if (MainWindow)
        SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, 0);
}

void ShowCapabilityButtons(HWND bar, uint16_t caps)
{
    if (!bar)
        return;
    struct CapButtons {
        uint16_t cap;
        int button, separator;
    };
    const CapButtons table[] = {
        {CAP_HOME_PAGE, TBCMD_PEER_HOMEPAGE, TBCMD_SEP_HOMEPAGE},
        {CAP_PICTURE, TBCMD_PEER_PICTURE, TBCMD_SEP_PICTURE},
        {CAP_CONFERENCE, TBCMD_PEER_CONFERENCE, TBCMD_SEP_CONFERENCE},
        {CAP_PROFILE, TBCMD_PEER_PROFILE, TBCMD_SEP_PROFILE},
    };
    for (const CapButtons &b : table)
        if (caps & b.cap) {
            SendMessageA(bar, UM_TB_SETSTATE, b.button, BUTTON_ENABLED);
            SendMessageA(bar, UM_TB_SETSTATE, b.separator, BUTTON_ENABLED);
        }
}

bool SameText(const char *a, const char *b)
{
    return lstrcmpiA(a, b) == 0;
}

void DropConnectionNow(ConnectionRecord *record)
{
    if (record->state & CONN_CONNECTED)
        closesocket(record->socket);
    else
        HardCloseSocket(record->socket);
    record->socket = INVALID_SOCKET;
    record->state = CONN_CLOSED;
    // A cruise that runs over it lets go of the record before it is freed.
    if (!TellConnectionEvent(CONNECTION_DROPPED, record)) {
        RelayoutMain();
        return;
    }
    HWND window = record->window;
    if (window)
        DestroyWindow(window); // frees the record
    RelayoutMain();
}

} // namespace

uint16_t LocalCapabilities(bool peerInfo)
{
    uint16_t caps = FeatureCapabilities(peerInfo);
    if (LocalUser && LocalUser->homePage[0])
        caps |= CAP_HOME_PAGE;
    if (LocalUser && LocalUser->picture[0])
        caps |= CAP_PICTURE;
    if (ProfileState)
        caps |= CAP_PROFILE;
    return caps;
}

void SplitPeerAddress(const char *address, char *user, size_t userCap, char *host, size_t hostCap)
{
    const char *at = address ? std::strchr(address, '@') : nullptr;
    if (!at) {
        CopyText(user, userCap, address ? address : "");
        CopyText(host, hostCap, "");
        return;
    }
    size_t n = (size_t)(at - address);
    if (n > userCap - 1)
        n = userCap - 1;
    std::memcpy(user, address, n);
    user[n] = 0;
    CopyText(host, hostCap, at + 1);
}

uint32_t RequestCounter = SeedRequestCounter();

void ConnectionStatus(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ReportMessageV(StatusWindow, REPORT_STATUS, MB_ICONHAND, format, args);
    va_end(args);
}

ConnectionRecord *FindConnectionByWindow(HWND window)
{
    for (ConnectionRecord *c = ConnectionList; c && window; c = c->next)
        if (c->window == window)
            return c;
    return nullptr;
}

bool IsConnectionToPeer(const ConnectionRecord *record, const char *user, const char *host, uint32_t address)
{
    if (!SameText(record->user, user ? user : ""))
        return false;
    return SameText(record->host, host ? host : "") || (address && record->peerAddress == address);
}

ConnectionRecord *FindPeerConnection(const char *user, const char *host, uint32_t address)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (!(c->state & CONN_CLOSED) && IsConnectionToPeer(c, user, host, address))
            return c;
    return nullptr;
}

uint32_t ReservedConnections()
{
    return (uint32_t)ConnectionCount + PendingConnections + (uint32_t)CountPendingDialogs(ChatRequestList);
}

int StartChatConnection(HWND mainWindow, const char *host, uint32_t address, const char *user, int automatic,
                        const char *subject)
{
    (void)mainWindow;
    host = host ? host : "";
    user = user ? user : "";
    if (LocalUser && SameText(user, LocalUser->user) && SameText(host, LocalUser->host)) {
        ConnectionStatus("%s", LoadResString(IDS_CONNECT_SELF));
        return 0;
    }
    if (FindPeerConnection(user, host, address)) {
        ConnectionStatus(LoadResString(IDS_ALREADY_CONNECTED), user, host);
        return 0;
    }
    // An open Chat Request dialog may be answered Yes at any moment: its
    // connection counts, or a seventh could exist.
    if (ReservedConnections() >= MaxConnections)
        return 0;

    char title[256];
    std::snprintf(title, sizeof(title), "%s@%s", user, host);
    HWND window = CreateChatWindow(title);
    if (!window)
        return 0;
    RelayoutMain();
    ConnectionRecord *record = FindConnectionByWindow(window);
    if (!record) {
        DestroyWindow(window);
        RelayoutMain();
        return 0;
    }
    record->direction = CONN_OUTGOING;
    record->id = htonl(RequestCounter++);
    record->state = 0;
    record->socket = INVALID_SOCKET;
    record->seconds = 0;
    record->peerAddress = address;
    ResetChatStream(&record->stream);
    record->cruise = 0;
    CopyText(record->host, sizeof(record->host), host);
    CopyText(record->user, sizeof(record->user), user);
    CopyText(record->subject, sizeof(record->subject), subject ? subject : "");
    record->handle[0] = 0;
    record->capabilities = 0;
    record->version = 0;
    record->replyBytes = 0;

    SOCKET s = INVALID_SOCKET;
    int error = CreateBoundSocket(&s, SOCK_STREAM, htonl(INADDR_ANY), 0);
    if (error) {
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONSTOP, LoadResString(IDS_NO_REPLY_SOCKET), record->host, error,
                      WinsockErrorText(error));
    } else if (WSAAsyncSelect(s, window, UM_SOCKETEVENT, FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
        error = WSAGetLastError();
        HardCloseSocketVar(&s);
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONSTOP, LoadResString(IDS_CANNOT_INITIATE), record->host, error,
                      WinsockErrorText(error));
    }
    // The boxes above are modal: the window may have been closed meanwhile.
    if (!IsConnectionListed(record) || record->window != window) {
        HardCloseSocketVar(&s);
        RelayoutMain();
        return 0;
    }
    if (error) {
        DestroyWindow(window);
        RelayoutMain();
        return 0;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(kChatPort);
    to.sin_addr.s_addr = address;
    // Its outcome arrives as the connect notification; an immediate
    // failure other than would-block is reported the same way.
    if (connect(s, (const sockaddr *)&to, sizeof(to)) == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
        PostMessageA(window, UM_SOCKETEVENT, (WPARAM)s, WSAMAKESELECTREPLY(FD_CONNECT, WSAGetLastError()));
    record->socket = s;
    record->seconds = 0;
    if (automatic) {
        record->state = CONN_CONNECTING_AUTO;
    } else {
        record->state = CONN_CONNECTING_TALK;
        uint16_t ahead = 0;
        for (ConnectionRecord *c = ConnectionList; c && c != record; c = c->next)
            ahead++;
        ListIntroCount = ahead;
    }
    return 1;
}

void LocalCallerIdentity(char *address, size_t addressCap, char *handle, size_t handleCap)
{
    char user[50] = "", ownHandle[32] = "";
    if (LocalUser)
        GetLocalPeerIdentity(user, sizeof(user), ownHandle, sizeof(ownHandle));
    if (address && addressCap) {
        address[0] = 0;
        if (LocalUser)
            std::snprintf(address, addressCap, "%s@%s", user, LocalUser->host);
    }
    if (handle && handleCap)
        CopyText(handle, handleCap, ownHandle);
}

int SendTalkRequest(ConnectionRecord *record, int automatic)
{
    TalkRequest req;
    std::memset(&req, 0, sizeof(req));
    CopyText(req.word, sizeof(req.word), (record->state & CONN_CONNECTING_TALK) ? "TALK" : "AUTO");
    req.id = record->id;
    CopyText(req.user, sizeof(req.user), record->user);
    req.count = automatic ? 0 : ConnectionCount;
    req.version = THIS_PROTOCOL_VERSION;
    CopyText(req.subject, sizeof(req.subject), record->subject);
    LocalCallerIdentity(req.address, sizeof(req.address), req.handle, sizeof(req.handle));
    // A chat request tells of any open conference window.
    req.caps = LocalCapabilities(false);
    uint8_t packet[TALK_REQUEST_SIZE];
    BuildTalkRequest(req, packet);
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, 1, 0);
    if (send(record->socket, (const char *)packet, (int)sizeof(packet), 0) == SOCKET_ERROR)
        return WSAGetLastError();
    return 0;
}

ConnectionRecord *CreateIncomingConnection(const TalkRequest *request, const sockaddr_in *peer, SOCKET socket)
{
    HWND window = request ? CreateChatWindow(request->address) : nullptr;
    ConnectionRecord *record = FindConnectionByWindow(window);
    if (!record) {
        if (window)
            DestroyWindow(window);
        HardCloseSocket(socket);
        RelayoutMain();
        return nullptr;
    }
    RelayoutMain();
    record->direction = CONN_INCOMING;
    record->id = request->id;
    record->socket = socket;
    record->peerAddress = peer ? peer->sin_addr.s_addr : 0;
    record->seconds = 0;
    ResetChatStream(&record->stream);
    record->cruise = 0;
    // The caller's address is the peer's, not the requested user's.
    char address[sizeof(request->address)];
    CopyText(address, sizeof(address), request->address);
    SplitPeerAddress(address, record->user, sizeof(record->user), record->host, sizeof(record->host));
    CopyText(record->handle, sizeof(record->handle), request->handle);
    record->version = request->version;
    record->capabilities = request->caps;
    ShowCapabilityButtons(record->bar, record->capabilities);
    record->state = 0;
    return record;
}

void CloseConnection(HWND window, ConnectionRecord *record)
{
    (void)window;
    if (!IsConnectionListed(record))
        return;
    // What still waits on the connection ends first, as declined: the
    // request dialogs about this peer, its transfers.
    EndRequestDialogOf(PrivateRequestList, record);
    if (!TellConnectionEvent(CONNECTION_CLOSING, record))
        return;
    DropConnection(record);
}

void DropConnection(ConnectionRecord *record)
{
    if (!IsConnectionListed(record) || (record->state & CONN_REPORTING))
        return;
    DropConnectionNow(record);
}

void ForceCloseConnection(HWND window, ConnectionRecord *record)
{
    if (!IsConnectionListed(record))
        return;
    // The error box stays up until its loop ends; the box's caller finds
    // the record gone and closes nothing twice.
    record->state &= ~CONN_REPORTING;
    CloseConnection(window, record);
    if (IsConnectionListed(record))
        DropConnectionNow(record);
}

void CloseEveryConnection()
{
    // Each closing unlinks its record; one that stays must not hold the
    // end for ever.
    for (int left = MaxConnections * 2; ConnectionList && left > 0; left--) {
        ConnectionRecord *first = ConnectionList;
        ForceCloseConnection(MainWindow, first);
        if (ConnectionList == first)
            break;
    }
}

void ReportConnectionError(ConnectionRecord *record, const char *format, ...)
{
    if (!IsConnectionListed(record))
        return;
    char text[1025]; // wvsprintf writes up to 1024 characters and the NUL
    va_list args;
    va_start(args, format);
    wvsprintfA(text, format, args);
    va_end(args);
    if (record->state & CONN_REPORTING) {
        ReportMessage(record->window ? record->window : MainWindow, REPORT_BOX, MB_ICONSTOP, "%s", text);
        return;
    }
    record->state = CONN_REPORTING;
    HWND window = record->window;
    ReportMessage(window ? window : MainWindow, REPORT_BOX, MB_ICONSTOP, "%s", text);
    // The box pumped messages: shutdown may have ended the connection.
    if (!IsConnectionListed(record) || record->window != window)
        return;
    record->state = CONN_CLOSED;
    CloseConnection(window, record);
}

void FeedSpeechSentence(void *context, int byte)
{
    ConnectionRecord *record = (ConnectionRecord *)context;
    if (!record || !record->sentence)
        return;
    if (byte == TEXT_SPEECH_UNFEED) {
        TakeBackSentenceByte(record->sentence, &record->sentenceLength);
        return;
    }
    if (!AddSentenceByte(record->sentence, &record->sentenceLength, (uint8_t)byte))
        return;
    if (SentenceSpeakable(record->sentenceLength) && record->speak)
        SpeakPeerSentence((const char *)record->sentence);
    EmptySentence(record->sentence, &record->sentenceLength);
}

void ClearRemotePanes(ConnectionRecord *record)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (record && c != record)
            continue;
        FeedSpeechSentence(c, '.');
        TextRecord *t = (TextRecord *)c->text;
        if (t && c->pane)
            ClearTextPane(c->pane, t, TextBaseColor(t));
    }
}

void SetRemoteBufferSize(uint32_t bytes)
{
    if (bytes == RemoteBufferSize)
        return;
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        TextRecord *t = (TextRecord *)c->text;
        if (!t)
            continue;
        uint8_t base = TextBaseColor(t);
        if (ReplaceTextBuffers(t, bytes)) {
            // The new buffers start in the base colour the pane had.
            if (c->pane) {
                ClearTextPane(c->pane, t, base);
                RelayoutTextPane(c->pane, t);
            }
        }
    }
    RemoteBufferSize = bytes;
    ClearRemotePanes(nullptr);
}
