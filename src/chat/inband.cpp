// In-band records of the chat stream: queueing, the dispatcher, the
// records the chat code owns and the in-band replies.
#include "chat/inband.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/connection_state.h"
#include "chat/core/cmdport.h"
#include "chat/core/inband.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/peer_versions.h"
#include "chat/core/stream.h"
#include "chat/core/text_record.h"
#include "chat/private_chat.h"
#include "chat/remote_answer.h"
#include "chat/text_pane.h"
#include "chat/transport.h"
#include "chat/typing.h"

namespace {

// The peer bar's optional buttons, shown by the peer's capability flags.
struct CapabilityButtons {
    // A bit mask tested against the caps of the peer's RINF record.
    uint16_t capability;
    // Two toolbar command ids that get the same state, so a capability shows or hides both
    // together.
    int first, second;
};
const CapabilityButtons kCapabilityButtons[] = {
    {CAP_HOME_PAGE, 27, 502},
    {CAP_PICTURE, 28, 503},
    {CAP_CONFERENCE, 505, 504},
    {CAP_PROFILE, 506, 507},
};
const LPARAM kButtonShown = 4;
const LPARAM kButtonHidden = 8;

// The format may use up to two %s, filled from a and b in that order; without a status window the
// message is dropped.
void StatusText(const char *format, const char *a = "", const char *b = "")
{
    if (StatusWindow)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, format, a, b);
}

// ---- handlers of the records the chat code owns ---------------------------

void HandleRemoteInfo(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    RemoteInfo info;
    ParseRemoteInfo(data, length, &info);
    // Taken before record->version is overwritten below: version 0 stands for a peer that has not
    // introduced itself yet. Read after the assignment, the first RINF would look like a repeat
    // and the code at the end would be skipped.
    const BOOL first = record->version == 0;
    CopyText(record->handle, sizeof(record->handle), info.handle);
    record->capabilities = info.caps;
    record->version = info.version;
    if (record->bar) {
        for (const CapabilityButtons &b : kCapabilityButtons) {
            LPARAM state = (info.caps & b.capability) ? kButtonShown : kButtonHidden;
            SendMessageA(record->bar, UM_TB_SETSTATE, b.first, state);
            SendMessageA(record->bar, UM_TB_SETSTATE, b.second, state);
        }
        InvalidateRect(record->bar, nullptr, TRUE);
    }
    // A repeated RINF refreshes the handle, the capabilities and the buttons and stops here, so
    // the event and the colours do not go out again.
    if (!first)
        return;
    // The event handler decides whether the colours follow. SendLocalColors checks the peer's
    // version through PeerTakesWord, so the version has to be stored before this point.
    if (TellConnectionEvent(CONNECTION_PEER_KNOWN, record))
        SendLocalColors(record);
}

// Returns FALSE when the connection went away while the box was shown.
BOOL HandleAgeInfo(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    uint16_t minor = 0;
    ParseAgeInfo(data, length, &minor);
    // Any value but 1 passes without a notice, including the 0 that SendAgeInfo sends.
    if (minor != 1)
        return TRUE;
    record->flags |= PEER_FLAG_MINOR;
    // Saved before the box opens, because the record may be gone or reused when it closes; the
    // saved window is what the record is compared with afterwards.
    HWND window = record->window;
    ShowMinorNotice("You are connecting to a minor.");
    return IsConnectionOf(record, window);
}

// The peer's answering machine took the call: show its message, then hang
// up.  FALSE when the connection is gone afterwards.
BOOL HandleAnswerMessage(HWND window, ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    // Messages still arrive while the box below is up. The flag makes a second ANSR in that time
    // return at once instead of opening another box.
    if (record->flags & PEER_FLAG_ANSWER_SHOWN)
        return TRUE;
    char message[256];
    ParseAnswerRecord(data, length, message);
    record->flags |= PEER_FLAG_ANSWER_SHOWN;
    record->state = CONN_REPORTING;
    ShowRemoteAnswerMsg(MainWindow, message, record);
    // Nothing in the record may be read or written after the box until this check has passed.
    if (!IsConnectionOf(record, window))
        return FALSE;
    record->flags &= ~PEER_FLAG_ANSWER_SHOWN;
    record->state = CONN_CONNECTED;
    CloseConnection(window, record);
    // The close may have removed the record, so the answer is looked up again rather than assumed.
    return IsConnectionOf(record, window);
}

// Turns an introduction into a connect request for the main window. The request is posted, not
// sent, so connecting starts from the message loop and not inside the dispatcher.
void HandleListEntry(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    ListRecord entry;
    if (!ParseListRecord(data, length, &entry))
        return;
    // A LIST introduces a peer to the very connection it names: any other
    // id is not an introduction this copy's peer was asked to make.
    if (entry.connectionId != record->id || AnswerMachineOn)
        return;
    // An entry needs both names and a usable address; 0 and INADDR_NONE (all bits set) name no
    // host to call.
    if (!entry.user[0] || !entry.host[0] || entry.address == 0 || entry.address == INADDR_NONE)
        return;
    PeerAddress *peer = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
    if (!peer)
        return;
    CopyText(peer->host, sizeof(peer->host), entry.host);
    CopyText(peer->user, sizeof(peer->user), entry.user);
    peer->address = entry.address;
    peer->automatic = 1;
    // A successful post hands the block over to the main window's handler, so it must not be
    // touched here afterwards. When the post fails nobody else holds it and it is freed here.
    if (!PostMessageA(MainWindow, UM_CONNECTREQUEST, 1, (LPARAM)peer))
        FreeGlobalMem(&peer);
}

} // namespace

// ---- the connection list and the send kick -------------------------------------

BOOL IsConnectionListed(const ConnectionRecord *record)
{
    if (!record)
        return FALSE;
    // Compares pointers and never reads through record, so a stale pointer may be passed in. A new
    // connection at the same address would still match; IsConnectionOf covers that case.
    for (const ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c == record)
            return TRUE;
    return FALSE;
}

// One flag for the whole program, not one per connection, handed to ReportOnce by address.
static int MinorNoticeUp;

void ShowMinorNotice(const char *text)
{
    // The text goes in as an argument, so a percent sign in it is not taken as a format.
    ReportOnce(&MinorNoticeUp, MainWindow, MB_OK | MB_ICONINFORMATION, "%s", text);
}

// The list check must come first: record->window may be read only once the record is known to
// exist. A null window never matches.
BOOL IsConnectionOf(const ConnectionRecord *record, HWND window)
{
    return IsConnectionListed(record) && window && record->window == window;
}

void PostSendKick(HWND window, SOCKET socket)
{
    if (!window)
        return;
    // Peeking without removing leaves the queue's order alone: one kick
    // flushes everything queued, however many records went in.
    MSG waiting;
    // Only the first waiting socket event is looked at. If that is another event, a kick further
    // back goes unseen and one more is posted.
    if (PeekMessageA(&waiting, window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_NOREMOVE | PM_NOYIELD) &&
        waiting.lParam == FD_WRITE)
        return;
    // Laid out like a WSAAsyncSelect notice: the socket in wParam, the event in the low word of
    // lParam and error 0 in the high word.
    PostMessageA(window, UM_SOCKETEVENT, (WPARAM)socket, FD_WRITE);
}

// Queues a record without waking the sender. A caller that uses it directly must call PostSendKick
// itself once its batch is in, as SendConnectionList does.
static BOOL QueueWithoutKick(ConnectionRecord *record, const void *data, size_t size)
{
    if (!IsConnectionListed(record) || !record->sendQueue)
        return FALSE;
    return QueueInbandRecord((uint8_t *)record->sendQueue, record->sendCapacity, &record->sendUsed, data, size);
}

// TRUE means the record is in the queue, not that it has been sent. FALSE covers an unlisted
// connection, a missing queue and a record the queue refused; no kick is posted then.
BOOL QueueInband(ConnectionRecord *record, const void *data, size_t size)
{
    if (!QueueWithoutKick(record, data, size))
        return FALSE;
    PostSendKick(record->window, record->socket);
    return TRUE;
}

// While record->version is still 0, any word with a higher minimum version is refused. A null
// record gives FALSE, but a stale one is not detected: callers check the list first or take the
// record from it.
BOOL PeerTakesWord(const ConnectionRecord *record, const char word[4])
{
    const InbandWordInfo *info = FindInbandWord((const uint8_t *)word);
    return record && info && !info->neverSent && record->version >= info->minVersion;
}

// ---- builders -------------------------------------------------------------------

int SendInbandPort(ConnectionRecord *record, uint32_t id, uint16_t value)
{
    uint8_t out[PORT_REPLY_SIZE];
    BuildPortReply(out, id, value);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

int SendInbandNack(ConnectionRecord *record, uint32_t id, uint32_t reason)
{
    uint8_t out[NACK_REPLY_SIZE];
    BuildNackReply(out, id, reason);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

int SendAnswerMessage(ConnectionRecord *record)
{
    uint8_t out[ANSR_RECORD_SIZE];
    // Without a stored message the record still goes out, with an empty text.
    BuildAnswerRecord(AnswerMessage ? AnswerMessage : "", out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

int SendRemoteInfo(ConnectionRecord *record)
{
    // Zeroed so that the handle goes out empty when there is no local user.
    RemoteInfo info = {};
    info.version = THIS_PROTOCOL_VERSION;
    if (LocalUser) {
        // The identity call fills both names; only the handle travels in RINF and this one is
        // discarded.
        char user[50];
        GetLocalPeerIdentity(user, sizeof(user), info.handle, sizeof(info.handle));
    }
    // A peer's conference button means a conference it can join now, so
    // here the conference code counts only what can be joined.
    info.caps = LocalCapabilities(true);
    uint8_t out[RINF_RECORD_SIZE];
    BuildRemoteInfo(info, out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

int SendAgeInfo(ConnectionRecord *record)
{
    uint8_t out[AGEI_RECORD_SIZE];
    BuildAgeInfo(0, out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

int SendHomePage(ConnectionRecord *record)
{
    uint8_t out[RPGE_RECORD_SIZE];
    BuildHomePage(LocalUser ? LocalUser->homePage : "", out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

// Sends a record that is just a question word. The asked flag is set only after queueing
// succeeded, so a failed request does not leave the connection marked as waiting; a flag of 0
// records nothing.
static int SendQuestion(ConnectionRecord *record, const char word[4], uint32_t askedFlag)
{
    uint8_t out[QUERY_RECORD_SIZE];
    BuildQueryRecord(word, out);
    if (!QueueInband(record, out, sizeof(out)))
        return 0;
    record->flags |= askedFlag;
    return 1;
}

int SendHomePageRequest(ConnectionRecord *record)
{
    return SendQuestion(record, "GPGE", PEER_FLAG_PAGE_ASKED);
}

int SendPictureRequest(ConnectionRecord *record)
{
    return SendQuestion(record, "GPIC", 0);
}

int SendConferenceRequest(ConnectionRecord *record)
{
    return SendQuestion(record, "GCNF", PEER_FLAG_CONF_ASKED);
}

int SendConferenceInfo(ConnectionRecord *record, const char *address, uint32_t hostAddress)
{
    ConferenceInfo info = {};
    CopyText(info.address, sizeof(info.address), address);
    info.hostAddress = hostAddress;
    uint8_t out[RCNF_RECORD_SIZE];
    BuildConferenceInfo(info, out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

// Makes no version check of its own; callers decide first whether the peer understands COLR.
static BOOL QueueColor(ConnectionRecord *record, uint8_t colour)
{
    uint8_t out[COLR_RECORD_SIZE];
    BuildColorRecord(colour, out);
    return QueueInband(record, out, sizeof(out));
}

void SendLocalColors(ConnectionRecord *record)
{
    if (!IsConnectionListed(record) || !PeerTakesWord(record, "COLR"))
        return;
    // The base colour goes first, so the last COLR the peer reads carries the current colour.
    QueueColor(record, GetLocalPaneBaseColor());
    QueueColor(record, GetLocalPaneColor());
}

// A null record means every connection in the list. A given record is only compared with list
// entries, so a stale pointer simply matches nothing.
void SendColor(uint8_t colour, ConnectionRecord *record)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if ((!record || c == record) && (c->state & CONN_CONNECTED) && PeerTakesWord(c, "COLR"))
            QueueColor(c, colour);
}

// Introduces other connections to the peer of record. n limits the list entries walked, not the
// records sent: skipped entries count too. With n = 2 and record second in the list, at most the
// first entry is introduced.
void SendConnectionList(ConnectionRecord *record, int n)
{
    if (!IsConnectionListed(record))
        return;
    int counted = 0;
    for (ConnectionRecord *c = ConnectionList; c && counted < n; c = c->next, counted++) {
        if (c == record || !(c->state & CONN_CONNECTED) || (c->state & CONN_ANSWERING))
            continue;
        ListRecord entry = {};
        entry.minor = (c->flags & PEER_FLAG_MINOR) != 0;
        // The id of the connection the entry travels on, not of the one it describes:
        // HandleListEntry at the other end drops an entry whose id differs from its own
        // connection's.
        entry.connectionId = record->id;
        CopyText(entry.user, sizeof(entry.user), c->user);
        CopyText(entry.host, sizeof(entry.host), c->host);
        entry.address = c->peerAddress;
        uint8_t out[LIST_RECORD_SIZE];
        BuildListRecord(entry, out);
        // An entry that does not fit is left out and the loop goes on. The single kick after the
        // loop serves the whole batch.
        QueueWithoutKick(record, out, sizeof(out));
    }
    PostSendKick(record->window, record->socket);
}

// callerVersion is passed in because record->version may still be 0 at this point. For the same
// reason the colours are queued directly: SendLocalColors would test the record's version instead.
void SendAcceptanceRecords(ConnectionRecord *record, uint32_t callerVersion, BOOL introduce)
{
    if (!IsConnectionListed(record))
        return;
    SendAgeInfo(record);
    if (callerVersion >= PEER_VERSION_RINF)
        SendRemoteInfo(record);
    if (callerVersion >= PEER_VERSION_COLOR) {
        QueueColor(record, GetLocalPaneBaseColor());
        QueueColor(record, GetLocalPaneColor());
    }
    // With ConnectionCount 3 the first two list entries are walked; a lone connection has nobody
    // to be introduced to.
    if (introduce && ConnectionCount > 1)
        SendConnectionList(record, ConnectionCount - 1);
}

// Works on a bare queue instead of a record, so nothing here checks the connection list; the
// caller must make sure that queue and used are still alive.
static int SendKeepAlive(const char word[4], HWND window, SOCKET socket, uint8_t *queue, uint32_t *used,
                         uint32_t capacity, int framed)
{
    if (!queue || !QueueKeepAlive(queue, capacity, used, word, framed != 0))
        return 0;
    PostSendKick(window, socket);
    return 1;
}

int SendKeepAliveQuery(HWND window, SOCKET socket, uint8_t *queue, uint32_t *used, uint32_t capacity, int framed)
{
    return SendKeepAlive("QCON", window, socket, queue, used, capacity, framed);
}

int SendKeepAliveAnswer(HWND window, SOCKET socket, uint8_t *queue, uint32_t *used, uint32_t capacity, int framed)
{
    return SendKeepAlive("QAFR", window, socket, queue, used, capacity, framed);
}

int SendWBData(ConnectionRecord *record, uint16_t n, const void *message)
{
    uint8_t *out = (uint8_t *)AllocGlobalMem((SIZE_T)n + WBDT_HEADER_SIZE);
    if (!out)
        return 0;
    // A size of 0 means the record could not be built, and nothing is queued. The buffer is freed
    // on both outcomes.
    size_t size = BuildWBDataRecord(message, n, out, (size_t)n + WBDT_HEADER_SIZE);
    int sent = size && QueueInband(record, out, size) ? 1 : 0;
    FreeGlobalMem(&out);
    return sent;
}

// Takes over block and frees it on every path, also when mode is not 1 and nothing is sent; the
// caller must not use it afterwards. With slots the data goes to those connections, without them
// to each listed one that takes WBDT.
void BroadcastWBData(int mode, uint16_t n, void *block, ConnectionRecord *const *slots)
{
    if (mode == 1) {
        if (slots) {
            // A slot may be empty or hold a connection that is gone, so the list check stands
            // before PeerTakesWord, which reads the record.
            for (int i = 0; i < WB_SLOT_COUNT; i++)
                if (slots[i] && IsConnectionListed(slots[i]) && PeerTakesWord(slots[i], "WBDT"))
                    SendWBData(slots[i], n, block);
        } else {
            for (ConnectionRecord *c = ConnectionList; c; c = c->next)
                if (PeerTakesWord(c, "WBDT"))
                    SendWBData(c, n, block);
        }
    }
    FreeGlobalMem(&block);
}

// ---- receiving ------------------------------------------------------------------------

void HandleInbandReply(const uint8_t *data, uint32_t length, ConnectionRecord *record)
{
    Reply reply;
    if (!IsConnectionListed(record) || !ParseReply(data, length, &reply))
        return;
    // The reply is offered to the waiting requests first. Only one that none of them claims is
    // treated as the answer to a private chat request.
    if (OfferInbandReply(record, reply.nack, reply.id, reply.value))
        return;
    HandlePrivReply(reply.nack, reply.id, record);
}

// FALSE tells the caller that the connection is gone and the record must not be touched again.
// Ignored input, such as an unknown word or fewer than four bytes, returns TRUE because the
// connection still stands.
BOOL DispatchInbandRecord(HWND window, ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    if (!IsConnectionListed(record))
        return FALSE;
    if (!data || length < 4)
        return TRUE;
    // The handlers work on a copy of their own: the stream block is
    // refilled by the next byte, and bytes arrive inside every box a
    // handler shows.
    uint8_t block[INBAND_BLOCK_SIZE] = {};
    // A longer record is cut to the block and its tail ignored; after a shorter one the rest of
    // the block stays zero.
    if (length > sizeof(block))
        length = sizeof(block);
    std::memcpy(block, data, length);
    const InbandWordInfo *info = FindInbandWord(block);
    if (!info)
        return TRUE;
    wire::Reader r(block, length);
    // Handlers may show boxes, whose loops may close this connection and
    // hand its memory to a new one: the connection is known again only by
    // its record and its window together.
    BOOL handled = TRUE;
    switch (wire::WordValue(info->word)) {
    case wire::WordValue("PORT"):
    case wire::WordValue("NACK"):
        HandleInbandReply(block, length, record);
        break;
    case wire::WordValue("LIST"):
    case wire::WordValue("KLST"):
        HandleListEntry(record, block, length);
        break;
    case wire::WordValue("ANSR"):
        handled = HandleAnswerMessage(window, record, block, length);
        break;
    case wire::WordValue("PRIV"):
        HandlePrivRequest(block, length, record);
        break;
    case wire::WordValue("NPRV"):
        HandlePrivEnd(block, length, record);
        break;
    case wire::WordValue("GINF"):
        SendRemoteInfo(record);
        break;
    case wire::WordValue("RINF"):
        HandleRemoteInfo(record, block, length);
        break;
    case wire::WordValue("GPGE"):
        SendHomePage(record);
        break;
    case wire::WordValue("QCON"):
        // The answer is always framed, and it goes to the window and socket stored in the record.
        if (record->sendQueue)
            SendKeepAliveAnswer(record->window, record->socket, (uint8_t *)record->sendQueue, &record->sendUsed,
                                record->sendCapacity, 1);
        break;
    case wire::WordValue("QAFR"):
        // The peer has answered, so the keep-alive query is no longer outstanding; the other state
        // bits stay as they are.
        record->state &= ~CONN_QUERY_OUT;
        break;
    case wire::WordValue("COLR"): {
        uint8_t colour;
        if (ParseColorRecord(block, length, &colour))
            SetPeerPaneColor(record->window, colour);
        break;
    }
    case wire::WordValue("AGEI"):
        handled = HandleAgeInfo(record, block, length);
        break;
    default:
        // Every other word belongs to the subsystem that registered it; a
        // word nobody registered is read through and dropped.
        if (InbandHandler handle = FindInbandRoute(block))
            handled = handle(record, block, length);
        break;
    }
    // Most cases leave handled at TRUE without checking anything, so the record is looked up once
    // more here against the window the caller passed in.
    return handled && IsConnectionOf(record, window);
}

void InbandLengthOutOfStep(HWND window, ConnectionRecord *record, uint32_t statedLength)
{
    if (!IsConnectionListed(record))
        return;
    char length[16];
    // A 32-bit length has at most ten digits, so the buffer holds it with its NUL.
    wsprintfA(length, "%lu", (unsigned long)statedLength);
    // Reported before the close, because record->host may not be readable afterwards.
    StatusText("Connection with %s closed: the remote end sent a record of %s bytes.", record->host, length);
    CloseConnection(window, record);
}
