// Joining a conference: the member's connection to the host's command port
// with its request and the reading of the reply, and the host's admission
// of a request with its join-request dialog, the creation and the removal
// of the connection records.
#include <cstring>

#include "base/alert.h"
#include "base/block_book.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/network.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/peer_versions.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"

namespace {

// Handles a join from both ends with one kind of connection record. A member's record goes from
// CONNECTING (StartConfJoin) through JOIN_SENT (ContinueConfJoin) to CONNECTED once a PORT with
// its request id is read. A host's record is made only after the request has passed the checks,
// and is CONNECTED once the PORT is sent. RemoveConfConnection undoes both kinds. Dialogs, message
// boxes and paused reads can let other messages run, so after them the conference is looked up
// again before its record is used.
HWND StatusBarOf(HWND window)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    return record ? record->statusBar : nullptr;
}

// The bar may be null, as StatusBarOf gives it for a window without a record. Sends here pass
// direction 1, reads 2.
void NetActivity(HWND bar, WPARAM direction)
{
    if (bar)
        SendMessageA(bar, UM_NETACTIVITY, direction, 0);
}

// The order matters: AdmitJoin finds the record that was just added by walking to the end of the
// list.
void LinkConnection(ConferenceRecord *record, ConfConnectionRecord *c)
{
    AppendToConfList(&record->connections, c);
    record->connectionCount++;
}

void UnlinkConnection(ConferenceRecord *record, ConfConnectionRecord *c)
{
    UnlinkFromConfList(&record->connections, c);
    // The count is compared as an unsigned number with the places of the conference, so it stops
    // at 0; wrapped below it would read as a full conference.
    if (record->connectionCount)
        record->connectionCount--;
}

// Frees memory only: the record must be off its list and its socket closed before. The inner
// blocks go first because they are reached through the record.
void FreeConnection(ConfConnectionRecord **c)
{
    FreeGlobalMem(&(*c)->sendQueue);
    FreeGlobalMem(&(*c)->packet);
    FreeGlobalMem(c);
}

// The moderator pane's caption: "Moderator (user@host)" of the host, or
// the disconnected mark.
void SetModeratorCaption(ConferenceRecord *record, const char *name)
{
    if (!record->moderatorPane)
        return;
    // The name is cut at 200 characters, which leaves 60 of the 260 bytes for the title, the
    // brackets and the terminator.
    char caption[260];
    if (name)
        wsprintfA(caption, "%s (%.200s)", LoadResString(IDS_CONF_MODERATOR), name);
    else
        CopyText(caption, sizeof(caption), LoadResString(IDS_CONF_MODERATOR_DISCONNECTED));
    SetWindowTextA(record->moderatorPane, caption);
}

// The conference that a request names: the oldest hosted one of that user,
// whatever the host part and the letter case.
ConferenceRecord *FindHostedConference(const char *user)
{
    for (ConferenceRecord *c = ConferenceList; c; c = c->next)
        if (ConfIsHosting(c->mode) && lstrcmpiA(c->confUser, user) == 0)
            return c;
    return nullptr;
}

// Compares pointers and reads nothing through record, so it can be asked about a record that may
// have been freed meanwhile. Null is in no list and gives false.
bool ConferenceStillOpen(ConferenceRecord *record)
{
    for (ConferenceRecord *c = ConferenceList; c; c = c->next)
        if (c == record)
            return true;
    return false;
}

// True while a join dialog of the conference asks about the same joiner
// (address and user@host) and that joiner is still there to be answered.
bool JoinerBeingAsked(const ConferenceRecord *record, SOCKET socket, const ConfJoinRequest &r)
{
    // Without a peer address joiners cannot be told apart, so an address of 0 ends the search
    // before it starts.
    uint32_t address = PeerAddressOf(socket);
    for (const PendingDialog *e = record ? record->joinDialogs : nullptr; e && address; e = e->next) {
        if (e->socket == INVALID_SOCKET || !e->request)
            continue;
        ConfJoinRequest asked;
        ParseConfJoinRequest((const uint8_t *)e->request, CONF_JOIN_SIZE, &asked);
        // The check of the waiting socket lets a joiner who hung up and called again be asked
        // about anew: same address and name, but the first call is gone, so its dialog does not
        // count.
        if (ConfSameJoiner(address, r.address, PeerAddressOf(e->socket), asked.address) &&
            CallerStillThere(e->socket))
            return true;
    }
    return false;
}

// Takes the join through ConfJoinVerdict to the dialog and brings one fact back: with asked set,
// other messages may have run, and AcceptConferenceJoin must check again what it holds. The window
// is null when no conference was found.
struct AskContext {
    HWND window;
    const uint8_t *request;
    SOCKET socket;
    bool asked;
};

bool AskThroughDialog(void *context)
{
    AskContext *a = (AskContext *)context;
    // Set before the question and whatever the answer, because a refusal too may have let other
    // messages run.
    a->asked = true;
    return AskConferenceJoin(a->window, a->request, a->socket) != 0;
}

// Ends with 1 to admit and with 0 for No and Cancel.
INT_PTR CALLBACK ConfJoinDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        PendingDialog *entry = (PendingDialog *)lParam;
        SetWindowLongPtrA(hwnd, DWLP_USER, (LONG_PTR)entry);
        if (!entry)
            return TRUE;
        // Lets code that has only the conference's list of entries reach the open dialog.
        entry->dialog = hwnd;
        ConfJoinRequest r;
        ParseConfJoinRequest((const uint8_t *)entry->request, CONF_JOIN_SIZE, &r);
        SetDlgItemTextA(hwnd, IDC_CONFJOIN_ADDRESS, r.address);
        SetDlgItemTextA(hwnd, IDC_CONFJOIN_HANDLE, r.handle);
        // Without the preset neither button is checked, and OK does nothing until the user has
        // picked one.
        if (entry->yesPreset == 1)
            CheckDlgButton(hwnd, IDC_CONFJOIN_YES, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (IsDlgButtonChecked(hwnd, IDC_CONFJOIN_YES) == BST_CHECKED)
                EndDialog(hwnd, 1);
            else if (IsDlgButtonChecked(hwnd, IDC_CONFJOIN_NO) == BST_CHECKED)
                EndDialog(hwnd, 0);
            return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Admits a request that passed every check; the NACK reason on failure.
uint32_t AdmitJoin(ConferenceRecord *record, SOCKET socket, const uint8_t *request, const ConfJoinRequest &r)
{
    // Until AddConfConnection has succeeded, a failure goes back as a reason and the socket stays
    // the caller's to answer and close. After that the record holds the socket: a failure is
    // answered here, RemoveConfConnection closes the socket, and 0 is returned so that the caller
    // does not do either again.
    HWND window = record->window;
    sockaddr_in peer = {};
    int length = sizeof(peer);
    // The member id is the peer's address; without one the member would
    // take the host's own id 0.
    if (getpeername(socket, (sockaddr *)&peer, &length) != 0 || peer.sin_addr.s_addr == 0 ||
        !AddConfConnection(window, request, &peer, socket))
        return NACK_CANNOT_SET_UP;
    // AddConfConnection hands back no pointer; the new record is the last in the list.
    ConfConnectionRecord *c = record->connections;
    while (c && c->next)
        c = c->next;
    // The PORT has to leave before anything of the conference stream: the joiner reads exactly one
    // reply first and takes the bytes after it as conference data.
    if (!c || WSAAsyncSelect(socket, window, UM_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) != 0 ||
        !SendConfPort(record->statusBar, socket, r.requestId, 0)) {
        SendConfNack(socket, r.requestId, NACK_CANNOT_SET_UP);
        if (c)
            RemoveConfConnection(window, c);
        return 0;
    }
    ConfStatus(window, LoadResString(IDS_CONF_JOINED), c->user);
    c->state = CONF_STATE_CONNECTED;
    SendConfHostInfo(window, c);
    SendConfMemberAdded(window, c);
    SendConfWelcome(window, c);
    // Counts joins that were carried through; one undone above is not in it.
    record->visitorCount++;
    return 0;
}

} // namespace

// ---- the joining side -------------------------------------------------------------

int StartConfJoin(HWND window, const char *host, uint32_t address, const char *user)
{
    // A return of 1 means that the connect is under way, not that it is done: its outcome comes to
    // the window as UM_SOCKETEVENT. With 0 no connection record is left behind.
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return 0;
    ConfConnectionRecord *c = (ConfConnectionRecord *)AllocGlobalMem(sizeof(ConfConnectionRecord));
    if (!c) {
        ReportMessage(window, REPORT_BOX, MB_ICONHAND, "%s", LoadResString(IDS_CONF_NO_CONNECTION_MEMORY));
        return 0;
    }
    c->sendQueue = (uint8_t *)AllocGlobalMem(CONF_MEMBER_QUEUE_SIZE);
    if (!c->sendQueue) {
        ReportMessage(window, REPORT_BOX, MB_ICONHAND, "%s", LoadResString(IDS_CONF_NO_QUEUE_MEMORY));
        FreeGlobalMem(&c);
        return 0;
    }
    c->queueCapacity = CONF_MEMBER_QUEUE_SIZE;
    c->queueLineRoom = CONF_MEMBER_LINE_ROOM;
    // Kept in network order from the start, so that ReadJoinReply can compare it as it stands with
    // the id in the reply.
    c->requestId = htonl(RequestCounter++);
    // The new socket stays in the local s until the connect is under way, so the failure path has
    // only s to close.
    c->socket = INVALID_SOCKET;
    // On this side the id is the host's address, on the hosting side the joiner's.
    c->memberId = address;
    CopyText(c->host, sizeof(c->host), host ? host : "");
    CopyText(c->user, sizeof(c->user), user ? user : "");
    c->window = window;
    LinkConnection(record, c);

    SOCKET s = INVALID_SOCKET;
    // Port 0 lets the system choose the local port.
    int error = CreateBoundSocket(&s, SOCK_STREAM, INADDR_ANY, 0);
    UINT failure = 0;
    if (error) {
        failure = IDS_CONF_NO_REPLY_SOCKET;
    } else if (WSAAsyncSelect(s, window, UM_SOCKETEVENT, FD_CONNECT) != 0) {
        error = WSAGetLastError();
        failure = IDS_CONF_CANNOT_INITIATE;
    } else {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(COMMAND_PORT);
        to.sin_addr.s_addr = address;
        // WSAAsyncSelect has made the socket non-blocking, so connect normally returns at once
        // with WSAEWOULDBLOCK. That is no failure: FD_CONNECT reports how it ended.
        if (connect(s, (sockaddr *)&to, sizeof(to)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            error = WSAGetLastError();
            failure = IDS_CONF_CANNOT_INITIATE;
        }
    }
    if (failure) {
        HardCloseSocketVar(&s);
        // The box runs its own loop: the window may be gone afterwards.
        UnlinkConnection(record, c);
        FreeConnection(&c);
        ReportMessage(window, REPORT_BOX, MB_ICONHAND, LoadResString(failure), host ? host : "", error,
                      WinsockErrorText(error));
        return 0;
    }
    c->socket = s;
    c->ticks = 0;
    c->state = CONF_STATE_CONNECTING;
    return 1;
}

int SendConfJoinRequest(HWND statusBar, ConfConnectionRecord *connection)
{
    // LocalUser must exist. The result is 0 when the whole request was taken, else a Winsock error
    // that the caller can show.
    ConfJoinRequest r = {};
    r.requestId = connection->requestId;
    r.version = THIS_PROTOCOL_VERSION;
    CopyText(r.confUser, sizeof(r.confUser), connection->user);
    // At most 48 + 1 + 149 = 198 characters, 199 bytes with the terminator.
    wsprintfA(r.address, "%.48s@%.149s", LocalUser->user, LocalUser->host);
    r.follows = DisplayFollow == 1;
    CopyText(r.handle, sizeof(r.handle), LocalUser->handle);
    r.colour = LocalTextRecord ? LocalTextRecord->colour : 0;
    uint8_t out[CONF_JOIN_SIZE];
    BuildConfJoinRequest(r, out);
    NetActivity(statusBar, 1);
    if (send(connection->socket, (const char *)out, CONF_JOIN_SIZE, 0) != (int)CONF_JOIN_SIZE) {
        int error = WSAGetLastError();
        // A short send need not leave an error code, and a 0 would pass for success, so
        // WSAEWOULDBLOCK is given instead. The rest is not sent later: ContinueConfJoin drops the
        // connection.
        return error ? error : WSAEWOULDBLOCK;
    }
    return 0;
}

void ContinueConfJoin(HWND window, ConfConnectionRecord *c)
{
    // A new WSAAsyncSelect replaces the events of the one before: FD_CONNECT is no longer wanted,
    // and only the reply is waited for. FD_WRITE and FD_CLOSE are added once the host has
    // accepted.
    if (WSAAsyncSelect(c->socket, window, UM_SOCKETEVENT, FD_READ) != 0) {
        int error = WSAGetLastError();
        ConfStatus(window, LoadResString(IDS_CONF_CANNOT_INITIATE), c->host, error, WinsockErrorText(error));
        // This can free c, so the status line that uses its host has to come first.
        RemoveConfConnection(window, c);
        return;
    }
    int error = SendConfJoinRequest(StatusBarOf(window), c);
    if (error) {
        ConfStatus(window, LoadResString(IDS_CONF_CANNOT_SEND_CONF), c->host, error, WinsockErrorText(error));
        RemoveConfConnection(window, c);
        return;
    }
    // The wait for the reply is counted from here, without the time the connect took.
    c->ticks = 0;
    c->state = CONF_STATE_JOIN_SENT;
}

// The reply is read by its own length, so that what the host queued behind
// its PORT stays on the socket for the conference stream.
static void ReadJoinReply(HWND window, ConfConnectionRecord *c)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    NetActivity(record->statusBar, 2);
    // A PORT is assumed until the first four bytes say NACK. A reply may come in parts over
    // several calls, so the length is worked out again from what is already there: with 3 bytes
    // read it is still PORT_REPLY_SIZE, with "NACK" complete it is NACK_REPLY_SIZE.
    uint32_t want = PORT_REPLY_SIZE;
    if (c->packetBytes >= 4 && c->packet && std::memcmp(c->packet, "NACK", 4) == 0)
        want = NACK_REPLY_SIZE;
    if (!c->packet) {
        // One buffer serves both replies, so PORT_REPLY_SIZE must not exceed NACK_REPLY_SIZE.
        c->packet = (uint8_t *)AllocGlobalMem(NACK_REPLY_SIZE);
        if (!c->packet)
            return;
    }
    while (c->packetBytes < want) {
        int n = recv(c->socket, (char *)c->packet + c->packetBytes, (int)(want - c->packetBytes), 0);
        // What has been read stays in packet, and the next FD_READ goes on from packetBytes.
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        // Here 0 is the host's close and a negative result an error. The partial reply is dropped,
        // but the record stays listed.
        if (n <= 0) {
            ConfStatus(window, "%s", LoadResString(IDS_CONF_BAD_PORT));
            FreeGlobalMem(&c->packet);
            c->packetBytes = 0;
            return;
        }
        c->packetBytes += (uint32_t)n;
        if (c->packetBytes >= 4 && std::memcmp(c->packet, "NACK", 4) == 0)
            want = NACK_REPLY_SIZE;
    }
    Reply reply = {};
    bool parsed = ParseReply(c->packet, c->packetBytes, &reply);
    FreeGlobalMem(&c->packet);
    c->packetBytes = 0;
    if (!parsed || reply.id != c->requestId) {
        // The reply time-out removes the connection.
        ConfStatus(window, "%s", LoadResString(IDS_CONF_BAD_PORT));
        return;
    }
    if (reply.nack) {
        // The arguments follow the placeholders of each text: some take the host alone, others the
        // user and then the host. A changed resource text has to keep that order.
        switch (reply.value) {
        case NACK_WRONG_USER: ConfStatus(window, LoadResString(IDS_CONF_NACK_WRONG_USER), c->host); break;
        case NACK_CONF_FULL: ConfStatus(window, LoadResString(IDS_CONF_NACK_FULL), c->user, c->host); break;
        case NACK_NO_SUCH_CONFERENCE: ConfStatus(window, LoadResString(IDS_CONF_NACK_NO_CONFERENCE), c->host); break;
        case NACK_CANNOT_SET_UP: ConfStatus(window, LoadResString(IDS_CONF_NACK_SETUP), c->host); break;
        default: ConfStatus(window, LoadResString(IDS_CONF_NACK_OTHER), c->user, c->host); break;
        }
        RemoveConfConnection(window, c);
        return;
    }
    ConfStatus(window, "%s", LoadResString(IDS_CONF_ACCEPTED));
    c->state = CONF_STATE_CONNECTED;
    c->ticks = 0;
    // Asking for FD_READ again makes Winsock post it when bytes are already waiting, so conference
    // data that arrived right behind the PORT gets read. The state is set before, which sends
    // those reads to ReadConfByte.
    if (WSAAsyncSelect(c->socket, window, UM_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        ReportConfError(window, c, LoadResString(IDS_CONF_CANNOT_INITIATE), WSAGetLastError());
        return;
    }
    // The name takes at most 48 + 1 + 149 characters and the terminator, 199 of the 200 bytes.
    char name[200];
    wsprintfA(name, "%.48s@%.149s", c->user, c->host);
    SetModeratorCaption(record, name);
    AnnounceConferenceToPeers();
}

void ReadConfReply(HWND window, ConfConnectionRecord *connection)
{
    // The state at entry decides: a call that completes the reply reads nothing of the stream,
    // although the connection is CONNECTED afterwards. A connection in neither state is ignored.
    if (connection->state & CONF_STATE_JOIN_SENT)
        ReadJoinReply(window, connection);
    else if (connection->state & CONF_STATE_CONNECTED)
        ReadConfByte(window, connection);
}

// ---- the hosting side ---------------------------------------------------------------

int AcceptConferenceJoin(HWND mainWindow, SOCKET socket, const uint8_t *request, uint32_t size)
{
    (void)mainWindow;
    ConfJoinRequest r;
    // A request that does not parse gives no id to answer with, so its socket is closed without a
    // NACK.
    if (!ParseConfJoinRequest(request, size, &r)) {
        HardCloseSocket(socket);
        return 1;
    }
    ConferenceRecord *record = FindHostedConference(r.confUser);
    // The facts are collected first, and ConfJoinVerdict works from them, with AskThroughDialog as
    // its way to the user; 0 admits, anything else is the NACK reason. Without a conference the
    // counts are 0 and the limit is the general one.
    ConfJoinFacts facts = {};
    facts.blocked = IsAddressBlocked(r.address, 1) != 0;
    facts.conferenceFound = record != nullptr;
    facts.connections = record ? record->connectionCount : 0;
    facts.openDialogs = record ? (uint32_t)CountPendingDialogs(record->joinDialogs) : 0;
    facts.maxConnections = record ? (uint32_t)record->maxConnections : (uint32_t)CONF_MAX_CONNECTIONS;
    facts.autoConnect = ConfAutoConnect == 1;
    facts.minor = r.minor;
    facts.permitAllAges = record && record->permitAllAges;
    facts.joinerBeingAsked = JoinerBeingAsked(record, socket, r);
    AskContext ask = {record ? record->window : nullptr, request, socket, false};
    uint32_t verdict = ConfJoinVerdict(facts, AskThroughDialog, &ask);
    // The dialog ran its own loop: the conference or the joiner may be gone.
    if (ask.asked) {
        // A joiner who has gone can get no reply, so this is tested first. The conference must
        // then be found in the list before its record is read again for the count of places.
        if (!CallerStillThere(socket)) {
            HardCloseSocket(socket);
            return 1;
        }
        if (!ConferenceStillOpen(record)) {
            SendConfNack(socket, r.requestId, NACK_NO_SUCH_CONFERENCE);
            return 0;
        }
        // Places may have been taken while the user decided.
        if (verdict == 0 && (uint32_t)record->connectionCount + CountPendingDialogs(record->joinDialogs) >=
                                record->maxConnections)
            verdict = NACK_CONF_FULL;
    }
    // The joiner's own entry has left joinDialogs by now, so the count above covers the other open
    // questions. With maxConnections 10, eight connections and two other dialogs make 10 and turn
    // a yes into NACK_CONF_FULL; with one other dialog it is 9 and the yes stands.
    if (verdict) {
        SendConfNack(socket, r.requestId, verdict);
        return 0;
    }
    // What the members sent before this request, and whose reads wait for
    // the thread's timers, reaches the others before the arrival's CADD.
    ConfTakeUpPausedReads(record->window);
    // Handling the paused reads may have ended the conference, so the record is looked for once
    // more before AdmitJoin uses it.
    if (!ConferenceStillOpen(record)) {
        SendConfNack(socket, r.requestId, NACK_NO_SUCH_CONFERENCE);
        return 0;
    }
    // The result is 1 on both ways out: the socket now belongs to a connection record or has been
    // closed, and the caller must not hang it up.
    uint32_t failed = AdmitJoin(record, socket, request, r);
    if (failed) {
        SendConfNack(socket, r.requestId, failed);
        HardCloseSocket(socket);
    }
    return 1;
}

int AskConferenceJoin(HWND window, const uint8_t *request, SOCKET socket)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return 0;
    PlayAlertSound(1);
    // The record is fetched again after the sound, so that the dialog's entry goes into the list
    // of a conference that still exists.
    if (!(record = ConferenceRecordOf(window)))
        return 0;
    PendingDialog *entry = AddPendingDialog(&record->joinDialogs, PENDING_CONF_JOIN, 45, (void *)request, socket);
    if (!entry)
        return 0;
    // Yes is preset only while the conference has no connection; later joiners need a choice made
    // by hand.
    entry->yesPreset = record->connections ? 0 : 1;
    INT_PTR answer = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CONF_JOIN), window, ConfJoinDlgProc,
                                     (LPARAM)entry);
    // The window may have been closed while the dialog ran; its teardown
    // ended the dialog but left the entry to us.
    if ((record = ConferenceRecordOf(window)) != nullptr && IsWindow(window))
        RemovePendingDialog(&record->joinDialogs, &entry);
    else
        FreeGlobalMem(&entry);
    // Just the dialog's 1 admits: No, Cancel and the -1 of a dialog that could not be made all
    // count as a refusal.
    return answer == 1 ? 1 : 0;
}

int SendConfPort(HWND statusBar, SOCKET socket, uint32_t requestId, uint16_t value)
{
    uint8_t out[PORT_REPLY_SIZE];
    BuildPortReply(out, requestId, value);
    NetActivity(statusBar, 1);
    // A short send counts as a failure: the joiner reads the reply by its length and would take
    // the bytes sent next for the missing part.
    return send(socket, (const char *)out, PORT_REPLY_SIZE, 0) == (int)PORT_REPLY_SIZE ? 1 : 0;
}

int SendConfNack(SOCKET socket, uint32_t requestId, uint32_t reason)
{
    return SendNackReply(socket, requestId, reason);
}

int AddConfConnection(HWND window, const uint8_t *request, const sockaddr_in *peer, SOCKET socket)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return 0;
    // All three blocks are allocated before anything is linked, so a failure frees just what was
    // made so far and the lists stay as they were. A return of 0 leaves the socket with the
    // caller.
    ConfConnectionRecord *c = (ConfConnectionRecord *)AllocGlobalMem(sizeof(ConfConnectionRecord));
    if (!c) {
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_CONNECTION_MEMORY));
        return 0;
    }
    ConfPersonEntry *entry = (ConfPersonEntry *)AllocGlobalMem(sizeof(ConfPersonEntry));
    if (!entry) {
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_PERSON_MEMORY));
        FreeGlobalMem(&c);
        return 0;
    }
    c->sendQueue = (uint8_t *)AllocGlobalMem(CONF_HOST_QUEUE_SIZE);
    if (!c->sendQueue) {
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_QUEUE_MEMORY));
        FreeGlobalMem(&entry);
        FreeGlobalMem(&c);
        return 0;
    }
    c->queueCapacity = CONF_HOST_QUEUE_SIZE;
    c->queueLineRoom = CONF_HOST_LINE_ROOM;
    ConfJoinRequest r;
    // The size is not passed in: request must hold CONF_JOIN_SIZE bytes. The parse that decides
    // about an unusable request is the one in AcceptConferenceJoin.
    ParseConfJoinRequest(request, CONF_JOIN_SIZE, &r);
    LinkConnection(record, c);
    AppendToConfList(&record->persons, entry);
    c->window = window;
    // Kept as it was received, since the reply has to carry the same id back.
    c->requestId = r.requestId;
    c->socket = socket;
    c->memberId = peer ? peer->sin_addr.s_addr : 0;
    c->followsDisplay = r.follows ? (uint32_t)CONF_FOLLOWS_DISPLAY : 0u;
    SplitJoinAddress(r.address, c->user, c->host);
    CopyText(c->handle, sizeof(c->handle), r.handle);
    // The names come from the joiner, so they are cleaned before ConfDisplayName builds the shown
    // name from them.
    ConfCleanName(c->user);
    ConfCleanName(c->host);
    ConfCleanName(c->handle);
    c->version = r.version;
    // For a joiner below CONF_COLOR_VERSION the colour is 0, whatever the request holds in its
    // place.
    c->colour = r.version >= CONF_COLOR_VERSION ? r.colour : 0;
    // Connection and person point at each other, so neither may be freed alone;
    // RemoveConfConnection takes both off their lists and frees them together.
    c->person = entry;
    entry->record = c;
    entry->flags = record->hearAll ? (uint32_t)PERSON_HEAR : 0u;
    ConfDisplayName(entry->displayName, sizeof(entry->displayName), c->handle, c->user, c->host);
    NotifyConfPersons(record);
    return 1;
}

// Ends private mode or choose mode when the person that held it leaves.
void EndConfPersonModes(HWND window, ConferenceRecord *record, ConfPersonEntry *entry)
{
    if (!entry)
        return;
    // One mark for both modes: a person who held both brings one status line and one sound.
    bool modeEnded = false;
    if (entry->flags & PERSON_PRIVATE) {
        modeEnded = true;
        EndPrivateTarget(window);
    }
    if (entry->flags & PERSON_CHOSEN) {
        // Choose mode lasts as long as somebody else is chosen. Of two chosen persons the first to
        // leave changes nothing; when the second leaves, no other is found and the filter bit is
        // cleared.
        bool other = false;
        for (ConfPersonEntry *p = record->persons; p; p = p->next)
            if (p != entry && (p->flags & PERSON_CHOSEN))
                other = true;
        if (!other) {
            record->filter &= ~CONF_FILTER_CHOOSE;
            modeEnded = true;
        }
    }
    if (modeEnded) {
        ConfStatus(window, "%s", LoadResString(IDS_CONF_MODE_CHANGED));
        PlayAlertSound(0);
    }
}

// Takes the entry off the list without freeing it, because RemoveConfConnection still reads its
// flags afterwards.
void UnlinkConfPerson(ConferenceRecord *record, ConfPersonEntry *entry)
{
    UnlinkFromConfList(&record->persons, entry);
}

void RemoveConfConnection(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    // A connection that is not in the conference's list is ignored, so removing the same one a
    // second time does nothing.
    if (!record || !connection || !ConfConnectionListed(record, connection))
        return;
    // With this bit set the connection is left entirely as it is, so a caller cannot take it for
    // granted that the record is gone on return.
    if (connection->state & CONF_STATE_REPORTING)
        return;
    if (connection->socket != INVALID_SOCKET) {
        // An established connection first stops its notifications and then gets a plain
        // closesocket, which lets data already handed to Winsock still go out. One that was not
        // established yet is cut off.
        if (connection->state & CONF_STATE_CONNECTED) {
            WSAAsyncSelect(connection->socket, window, 0, 0);
            closesocket(connection->socket);
        } else {
            HardCloseSocket(connection->socket);
        }
        connection->socket = INVALID_SOCKET;
    }
    connection->state = CONF_STATE_CLOSED;
    bool hosting = ConfIsHosting(record->mode);
    // The others are told while the record still holds the leaver's data. It is still listed then,
    // but already marked closed and without a socket.
    if (hosting)
        SendConfMemberRemoved(window, connection);
    UnlinkConnection(record, connection);
    ConfPersonEntry *entry = connection->person;
    if (entry)
        UnlinkConfPerson(record, entry);
    if (hosting && record->privateTarget == connection) {
        // Lines must never go on to a freed connection.
        record->privateTarget = nullptr;
    }
    // The entry is off the list but not yet freed: its flags say which modes have to end, so the
    // two frees come after this.
    EndConfPersonModes(window, record, entry);
    FreeGlobalMem(&entry);
    FreeConnection(&connection);
    // On the joining side this was the connection to the host. Without it the members, the persons
    // and the place as display conference no longer hold, so all of them are cleared here.
    if (ConfIsJoined(record->mode)) {
        SetModeratorCaption(record, nullptr);
        // The loop takes the head until the list is empty, so it relies on RemoveConfMember to
        // unlink the member it is given.
        while (record->members)
            RemoveConfMember(window, record->members, 0);
        // The host is the one person a joined record has besides members.
        while (record->persons) {
            ConfPersonEntry *p = record->persons;
            UnlinkConfPerson(record, p);
            FreeGlobalMem(&p);
        }
        if (DisplayConference == record)
            DisplayConference = nullptr;
    }
    // Comes last, when both sides' lists have their final contents and nothing in them points to
    // the freed records.
    NotifyConfPersons(record);
}
