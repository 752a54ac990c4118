// The requests that arrive on the command port, and the callee's side of
// the chat request.
#include "chat/command_port.h"

#include <cstring>

#include "base/alert.h"
#include "base/block_book.h"
#include "base/core/blockbook.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/chat_port_res.h"
#include "chat/chat_request.h"
#include "chat/connection.h"
#include "chat/core/admission.h"
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"
#include "chat/transport.h"

PendingRequest *PendingRequestList;

namespace {

struct RefusedSocket {
    SOCKET socket;
    uint16_t ticks;
};
RefusedSocket RefusedSockets[kMaxRefusedSockets];
int RefusedCount;

// Keeps the oldest first.
void DropRefusedAt(int i)
{
    for (; i + 1 < RefusedCount; i++)
        RefusedSockets[i] = RefusedSockets[i + 1];
    RefusedCount--;
}

void ShowNetActivity(WPARAM direction)
{
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, direction, 0);
}

int SendReply(SOCKET socket, const uint8_t *data, int size)
{
    ShowNetActivity(1);
    return send(socket, (const char *)data, size, 0) == size ? 1 : 0;
}

// The reading state of an entry, rebuilt from what the entry keeps.
RequestProgress ProgressOf(const PendingRequest *entry)
{
    RequestProgress p = {};
    p.bytesRead = entry->bytesRead;
    std::memcpy(p.header, entry->header, sizeof(p.header));
    if (p.bytesRead >= REQUEST_HEADER_SIZE)
        p.size = (uint16_t)RequestPacketSize(p.header);
    return p;
}

// The caller's IPv4 address (network order), or 0 when the socket has none.
uint32_t CallerAddress(SOCKET socket, sockaddr_in *peer)
{
    std::memset(peer, 0, sizeof(*peer));
    int length = sizeof(*peer);
    if (getpeername(socket, (sockaddr *)peer, &length) != 0)
        return 0;
    return peer->sin_addr.s_addr;
}

// The caller's user@host split as a connection record keeps it.
void SplitCaller(const TalkRequest &request, char (&user)[50], char (&host)[150])
{
    SplitPeerAddress(request.address, user, sizeof(user), host, sizeof(host));
}

ConnectionRecord *PeerRecord(const TalkRequest &request, uint32_t callerAddress)
{
    char user[50], host[150];
    SplitCaller(request, user, host);
    return FindPeerConnection(user, host, callerAddress);
}

bool PeerConnected(const TalkRequest &request, uint32_t callerAddress)
{
    return PeerRecord(request, callerAddress) != nullptr;
}

// Our own call to the caller, placed but not yet answered.  Known by the
// caller's user@host, for behind address translation, or on a host with
// several addresses, its call comes from another address than the one we
// dialled; or by its user name and the address we dialled, for we may have
// dialled an IP address or a resolved name where it names itself otherwise.
ConnectionRecord *OwnWaitingCall(const TalkRequest &request, uint32_t callerAddress)
{
    char user[50], host[150];
    SplitCaller(request, user, host);
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (c->direction == CONN_OUTGOING && !(c->state & (CONN_CONNECTED | CONN_CLOSED)) &&
            IsConnectionToPeer(c, user, host, callerAddress))
            return c;
    }
    return nullptr;
}

bool OwnRequestOut(const ConnectionRecord *own)
{
    return (own->state & (CONN_TALK_SENT | CONN_AUTO_SENT)) != 0;
}

// Our call gives way to the caller's.  One that failed before its request
// went out may have its error box up, and an ordinary close waits for the
// box: the user would be told the call failed beside the chat the caller's
// call just opened, and the failed call's window would stay as a second
// one for the same peer.  The box goes with the call.
void GiveWayToCaller(ConnectionRecord *own)
{
    if (own->state & CONN_REPORTING)
        ForceCloseConnection(own->window, own);
    else
        CloseConnection(own->window, own);
}

// Peers that are really connected: our calls still under way and the
// callers our answering machine took are not among them.
uint32_t LiveConnections()
{
    uint32_t n = 0;
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if ((c->state & CONN_CONNECTED) && !(c->state & (CONN_CLOSED | CONN_ANSWERING)))
            n++;
    return n;
}

// True while a Chat Request dialog asks about a request of the same caller:
// the same user@host from the same address.
bool CallerBeingAsked(const TalkRequest &request, uint32_t callerAddress)
{
    for (PendingDialog *e = ChatRequestList; e; e = e->next) {
        const TalkRequest *asked = (const TalkRequest *)e->request;
        sockaddr_in peer;
        if (asked && e->socket != INVALID_SOCKET && CallerAddress(e->socket, &peer) == callerAddress &&
            SameTextNoCase(asked->address, request.address))
            return true;
    }
    return false;
}

AdmissionDecision DecideAdmission(const TalkRequest &request, uint32_t callerAddress)
{
    AdmissionInput in = {};
    in.request = &request;
    in.localUser = LocalUser ? LocalUser->user : "";
    in.callerBlocked = IsAddressBlocked(request.address, BLOCK_ADDRESS) != 0;
    ConnectionRecord *own = OwnWaitingCall(request, callerAddress);
    char ownAddress[sizeof(request.address)];
    LocalCallerIdentity(ownAddress, sizeof(ownAddress), nullptr, 0);
    in.crossingCall = own != nullptr;
    in.ownRequestOut = own && OwnRequestOut(own);
    in.ownAddress = ownAddress;
    in.ownCallId = own ? own->id : 0;
    in.alreadyConnected = !in.crossingCall && PeerConnected(request, callerAddress);
    in.connectionCount = ConnectionCount;
    in.liveConnections = LiveConnections();
    in.pendingConnections = PendingConnections;
    in.requestDialogs = (uint32_t)CountPendingDialogs(ChatRequestList);
    in.answerMachineOn = AnswerMachineOn != 0;
    in.refuseChatRequests = ChatRequestMode == 2;
    in.callerBeingAsked = CallerBeingAsked(request, callerAddress);
    return DecideTalkAdmission(in);
}

int RefuseTalk(SOCKET socket, uint32_t id, uint32_t reason)
{
    SendNackReply(socket, id, reason);
    return 0;
}

// The checks that a modal step (the dialog, the minor notice) may have made
// stale: the caller, our own call to it, the room and the peer's other
// connection.  -1 when the request may go on, else the handler's result.
int RecheckAfterModal(HWND mainWindow, SOCKET socket, const TalkRequest &request, uint32_t callerAddress)
{
    if (!IsWindow(mainWindow) || !CallerStillThere(socket)) {
        // Never answer a caller that is gone: close the handle ourselves.
        HardCloseSocket(socket);
        return 1;
    }
    // A call of ours to the caller placed while the user was asked (an
    // introduction may place one) crosses the caller's just as one placed
    // before: the caller decides on it by the same rule, so we must too.
    // The call we give up leaves its place to the one we take.
    if (ConnectionRecord *own = OwnWaitingCall(request, callerAddress)) {
        char ownAddress[sizeof(request.address)];
        LocalCallerIdentity(ownAddress, sizeof(ownAddress), nullptr, 0);
        if (OwnCrossingCallStands(OwnRequestOut(own), ownAddress, own->id, request))
            return RefuseTalk(socket, request.id, NACK_CHAT_REFUSED);
        GiveWayToCaller(own);
    }
    if (ReservedConnections() >= MaxConnections)
        return RefuseTalk(socket, request.id, NACK_NO_ROOM);
    if (PeerConnected(request, callerAddress))
        return RefuseTalk(socket, request.id, NACK_CHAT_REFUSED);
    return -1;
}

int AcceptTalk(HWND mainWindow, SOCKET socket, const TalkRequest &request, const sockaddr_in &peer)
{
    ConnectionRecord *record = CreateIncomingConnection(&request, &peer, socket);
    if (!record)
        return 1;
    if (WSAAsyncSelect(socket, record->window, UM_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) != 0 ||
        !SendPortReply(socket, request.id, 0)) {
        SendNackReply(socket, request.id, NACK_CHAT_SETUP_FAILED);
        CloseConnection(record->window, record);
        return 1;
    }
    if (!AnswerMachineOn && IsIconic(mainWindow))
        ShowWindow(mainWindow, SW_RESTORE);
    ReportMessage(StatusWindow, REPORT_STATUS, 0, LoadResString(IDS_CHAT_ESTABLISHED), record->user);
    AcceptancePlan plan = PlanTalkAcceptance(request, AnswerMachineOn != 0, ConnectionCount);
    record->state = CONN_CONNECTED;
    if (plan.minor)
        record->flags |= CONN_FLAG_MINOR;
    if (plan.sendAgeInfo)
        SendAcceptanceRecords(record, request.version, plan.introduceCount != 0);
    if (plan.sendAnswer) {
        SendAnswerMessage(record);
        record->state |= CONN_ANSWERING;
    }
    if (IsConnectionListed(record))
        TellConnectionEvent(CONNECTION_PEER_KNOWN, record);
    return 1;
}

// Runs the handler of a complete request: 1 when the socket was handed over
// or closed, 0 when it is left for the caller to hang up.
int DispatchRequest(HWND mainWindow, SOCKET socket, const uint8_t *body, uint32_t size)
{
    const RequestWordInfo *info = FindRequestWord(body);
    if (!info) {
        HardCloseSocket(socket);
        return 1;
    }
    switch (info->kind) {
    case REQUEST_TALK:
    case REQUEST_AUTO:
    case REQUEST_KTLK:
    case REQUEST_KAUT: return HandleTalkRequest(mainWindow, socket, body, size);
    case REQUEST_PORT: return HandleConnectBack(mainWindow, socket, body, size);
    case REQUEST_VOIC: return RefuseOldVoiceRequest(mainWindow, socket, body, size);
    default: break;
    }
    // The other words belong to the subsystem that registered them.
    if (PortRequestHandler handle = FindPortRoute(body))
        return handle(mainWindow, socket, body, size);
    HardCloseSocket(socket);
    return 1;
}

// What a receive's result says of the caller: gone when it closed or the
// connection failed, not when nothing has come yet.
bool CallerGone(int received)
{
    return received == 0 || (received == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

} // namespace

bool CallerStillThere(SOCKET socket)
{
    char byte;
    int n = recv(socket, &byte, 1, MSG_PEEK);
    if (n > 0)
        return true;
    return n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
}

void ReadIncomingRequest(HWND mainWindow, SOCKET socket, int error, int event, PendingRequest *entry)
{
    (void)error, (void)event;
    if (!entry || entry->socket != socket)
        return;
    ShowNetActivity(2);
    RequestProgress p = ProgressOf(entry);
    // One byte a call, so that nothing behind the header leaves the socket
    // before the word is known.
    while (p.bytesRead < REQUEST_HEADER_SIZE) {
        uint8_t byte;
        int n = recv(socket, (char *)&byte, 1, 0);
        if (n != 1) {
            // A caller that hung up part-way is ended here: its close
            // notification may have come while the bytes before were unread.
            if (CallerGone(n))
                FreePendingRequest(entry, 1, 1);
            return;
        }
        RequestStatus status = AddRequestHeaderByte(&p, byte);
        entry->bytesRead = p.bytesRead;
        std::memcpy(entry->header, p.header, sizeof(entry->header));
        if (status == REQUEST_REFUSED) {
            FreePendingRequest(entry, 1, 1);
            return;
        }
        if (status == REQUEST_HEADER_DONE) {
            entry->body = (uint8_t *)AllocGlobalMem(p.size);
            if (!entry->body) {
                FreePendingRequest(entry, 1, 1);
                return;
            }
            StartRequestBody(&p, entry->body);
        }
    }
    size_t missing = RequestBodyMissing(&p);
    if (missing) {
        int n = recv(socket, (char *)entry->body + p.bytesRead, (int)missing, 0);
        if (n <= 0) {
            if (CallerGone(n))
                FreePendingRequest(entry, 1, 1);
            return;
        }
        RequestStatus status = AddRequestBodyBytes(&p, (size_t)n);
        entry->bytesRead = p.bytesRead;
        if (status == REQUEST_REFUSED) {
            FreePendingRequest(entry, 1, 1);
            return;
        }
        if (status != REQUEST_COMPLETE) {
            // The close notice may have been read before these bytes.
            if (!CallerStillThere(socket))
                FreePendingRequest(entry, 1, 1);
            return;
        }
    }
    // From here the handler owns the socket and this function the body.
    uint8_t *body = entry->body;
    FreePendingRequest(entry, 0, 0);
    if (!DispatchRequest(mainWindow, socket, body, p.size))
        LingerRefusedSocket(socket);
    FreeGlobalMem(&body);
}

int HandleTalkRequest(HWND mainWindow, SOCKET socket, const uint8_t *data, uint32_t size)
{
    TalkRequest request;
    sockaddr_in peer;
    uint32_t caller = CallerAddress(socket, &peer);
    if (!ParseTalkRequest(data, size, &request) || !caller) {
        HardCloseSocket(socket);
        return 1;
    }
    AdmissionDecision decision = DecideAdmission(request, caller);
    if (decision.writeLog)
        WriteLogEntry(request.address, request.handle, request.subject);
    if (decision.action == ADMIT_REFUSE)
        return RefuseTalk(socket, request.id, decision.reason);
    if (decision.dropOwnCall) {
        // Ours gives way: the caller refuses it, or never gets it.
        if (ConnectionRecord *own = OwnWaitingCall(request, caller))
            GiveWayToCaller(own);
    }
    bool modal = false;
    if (decision.action == ADMIT_ASK_USER) {
        int yes = AskChatRequest(mainWindow, &request, &socket);
        // The main window closed it when the caller hung up.
        if (socket == INVALID_SOCKET)
            return 1;
        if (!yes)
            return RefuseTalk(socket, request.id, NACK_CHAT_REFUSED);
        modal = true;
    }
    if (decision.minorNotice) {
        ShowMinorNotice(LoadResString(IDS_CONNECTED_TO_MINOR));
        modal = true;
    }
    int result = modal ? RecheckAfterModal(mainWindow, socket, request, caller) : -1;
    if (result >= 0)
        return result;
    return AcceptTalk(mainWindow, socket, request, peer);
}

int HandleConnectBack(HWND mainWindow, SOCKET socket, const uint8_t *packet, uint32_t size)
{
    (void)mainWindow;
    wire::Reader r(packet, size);
    uint32_t id = ReadNetU32(r, 4);
    sockaddr_in peer;
    uint32_t caller = CallerAddress(socket, &peer);
    if (!r.ok() || !caller)
        return 0;
    // Each waiting send knows only its own id, so at most one hook takes it.
    return OfferConnectBack(socket, id, caller) == CONNECT_BACK_TAKEN ? 1 : 0;
}

int RefuseOldVoiceRequest(HWND mainWindow, SOCKET socket, const uint8_t *packet, uint32_t size)
{
    wire::Reader r(packet, size);
    uint32_t id = ReadNetU32(r, 4);
    sockaddr_in peer;
    uint32_t caller = CallerAddress(socket, &peer);
    SendNackReply(socket, id, NACK_VOICE_REFUSED);
    // Handed to the main window before the box: its loop may see the close.
    LingerRefusedSocket(socket);
    char user[50] = "", host[150] = "";
    bool chatPeer = false;
    for (ConnectionRecord *c = ConnectionList; c && caller && !chatPeer; c = c->next) {
        if (c->peerAddress == caller && (c->state & CONN_CONNECTED)) {
            // Copied: the record may be gone when the box returns.
            CopyText(user, sizeof(user), c->user);
            CopyText(host, sizeof(host), c->host);
            chatPeer = true;
        }
    }
    if (chatPeer)
        ShowOldVoiceNotice(mainWindow, user, host);
    return 1;
}

void ShowOldVoiceNotice(HWND owner, const char *user, const char *host)
{
    static int up;
    if (up)
        return;
    PlayAlertSound(0);
    ReportOnce(&up, owner, MB_ICONHAND, LoadResString(IDS_OLD_VOICE_REQUEST), user, host);
}

int SendPortReply(SOCKET socket, uint32_t id, uint16_t value)
{
    uint8_t reply[PORT_REPLY_SIZE];
    BuildPortReply(reply, id, value);
    return SendReply(socket, reply, sizeof(reply));
}

int SendNackReply(SOCKET socket, uint32_t id, uint32_t reason)
{
    uint8_t reply[NACK_REPLY_SIZE];
    BuildNackReply(reply, id, reason);
    return SendReply(socket, reply, sizeof(reply));
}

PendingRequest *FindPendingRequest(SOCKET socket)
{
    for (PendingRequest *e = PendingRequestList; e; e = e->next)
        if (e->socket == socket)
            return e;
    return nullptr;
}

void FreePendingRequest(PendingRequest *entry, int closeSocket, int freeBody)
{
    if (!entry)
        return;
    for (PendingRequest **p = &PendingRequestList; *p; p = &(*p)->next) {
        if (*p == entry) {
            *p = entry->next;
            break;
        }
    }
    if (closeSocket)
        HardCloseSocketVar(&entry->socket);
    if (freeBody)
        FreeGlobalMem(&entry->body);
    FreeGlobalMem(&entry);
}

void LingerRefusedSocket(SOCKET socket)
{
    if (socket == INVALID_SOCKET)
        return;
    if (RefusedCount == kMaxRefusedSockets) {
        // The oldest refused caller has had the longest to hang up.
        HardCloseSocket(RefusedSockets[0].socket);
        DropRefusedAt(0);
    }
    RefusedSockets[RefusedCount++] = {socket, 0};
}

bool ForgetRefusedSocket(SOCKET socket)
{
    for (int i = 0; i < RefusedCount; i++) {
        if (RefusedSockets[i].socket == socket) {
            DropRefusedAt(i);
            return true;
        }
    }
    return false;
}

int RefusedSocketCount()
{
    return RefusedCount;
}

void CloseRefusedSockets()
{
    while (RefusedCount) {
        HardCloseSocket(RefusedSockets[RefusedCount - 1].socket);
        RefusedCount--;
    }
}

void AgeCommandPortSockets()
{
    PendingRequest *e = PendingRequestList;
    while (e) {
        PendingRequest *next = e->next;
        if (TickCountUp(&e->ticks, kPendingRequestTicks))
            FreePendingRequest(e, 1, 1);
        e = next;
    }
    for (int i = 0; i < RefusedCount;) {
        if (TickCountUp(&RefusedSockets[i].ticks, kRefusedGraceTicks)) {
            HardCloseSocket(RefusedSockets[i].socket);
            DropRefusedAt(i);
        } else {
            i++;
        }
    }
}
