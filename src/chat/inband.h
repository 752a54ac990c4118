// The in-band records of a chat stream: queueing them under the send rule,
// the dispatch of every received record by its word, the records the chat
// code itself writes and reads, and the in-band replies.
//
// The chat window ("MirvakRemote") feeds each received byte to FeedChatByte
// (chat/core/stream.h) and hands every STREAM_RECORD event to
// DispatchInbandRecord, and every STREAM_ERROR event to
// InbandLengthOutOfStep.  The record bytes may stay in the connection's
// stream block: the dispatcher copies them before any handler runs, so the
// window may go on feeding bytes (a handler's modal loop does) without
// spoiling the record being handled.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

struct ConnectionRecord;

// ConnectionRecord::flags bits that the stream code sets, besides the
// label's 1 and 4 and connection.h's CONN_FLAG_*.
enum : uint32_t {
    PEER_FLAG_FIRST_COLOR = 2, // the peer's first COLR has arrived
    PEER_FLAG_MINOR = 8,
    // Kept so a peer cannot stack boxes on the user, one inside the modal
    // loop of the other.
    PEER_FLAG_ANSWER_SHOWN = 0x200, // the peer's answering-machine message is on screen
    // A reply is taken only while the question is open: a peer cannot open
    // pages, conferences or profile pop-ups on this copy that were never
    // asked for.
    PEER_FLAG_PAGE_ASKED = 0x400,   // GPGE sent, no RPGE yet
    PEER_FLAG_CONF_ASKED = 0x800,   // GCNF sent, no RCNF yet
    PEER_FLAG_PROFILE_ASKED = 0x1000, // GPRF sent, no RPRF yet
};


// ---- the send kick ----------------------------------------------------------------

// True while the record is linked in ConnectionList: a record held across a
// box or dialog may have been freed meanwhile.
BOOL IsConnectionListed(const ConnectionRecord *record);
// The re-check after a box or dialog: the record is listed and still the
// record of that window.  A record freed while the box was up may have its
// memory taken by a new connection at once, which the pointer alone cannot
// tell from the old one.
BOOL IsConnectionOf(const ConnectionRecord *record, HWND window);

// The minor notices (of a KTLK or KAUT caller, and of a peer's AGEI): one at
// a time, whichever road raised it; a notice while one is up is dropped.
void ShowMinorNotice(const char *text);

// Posts the write notification that makes the window flush its queue,
// unless the first notification already waiting for it is exactly that.
void PostSendKick(HWND window, SOCKET socket);

// Appends FF 02 and the record to the connection's queue and kicks the
// window.  FALSE, with nothing queued, when the record is no longer listed
// or the record does not fit.
BOOL QueueInband(ConnectionRecord *record, const void *data, size_t size);

// True when the peer's version takes the word (the sender's version gate).
BOOL PeerTakesWord(const ConnectionRecord *record, const char word[4]);

// ---- builders ----------------------------------------------------------------

// In-band PORT and NACK: 0 when nothing was queued (the record is gone or
// its queue is full), so the caller rolls back what it set up for the reply.
int SendInbandPort(ConnectionRecord *record, uint32_t id, uint16_t value);
int SendInbandNack(ConnectionRecord *record, uint32_t id, uint32_t reason);

// ANSR with the local answering message.
int SendAnswerMessage(ConnectionRecord *record);
// RINF: this copy's version, handle and capability flags.
int SendRemoteInfo(ConnectionRecord *record);
// AGEI: this copy is never a minor.
int SendAgeInfo(ConnectionRecord *record);
// RPGE with the local home page.
int SendHomePage(ConnectionRecord *record);
// GPGE, GPIC and GCNF: the answers are taken while the question is open.
int SendHomePageRequest(ConnectionRecord *record);
int SendPictureRequest(ConnectionRecord *record);
int SendConferenceRequest(ConnectionRecord *record);
// RCNF: the conference's "user@host" and its host's address (0: this copy
// hosts it).
int SendConferenceInfo(ConnectionRecord *record, const char *address, uint32_t hostAddress);

// The local pane's two colours, the history's base and the current one, to
// a peer of a version that takes COLR.
void SendLocalColors(ConnectionRecord *record);

// LIST (KLST for a minor) for each of the first n connections of
// ConnectionList that is connected, is not the target and is not an
// answering-machine connection; one kick at the end.
void SendConnectionList(ConnectionRecord *record, int n);

// What the callee queues behind its PORT for an accepted chat request, in
// this order: AGEI, RINF (version 172 on), two COLR (2204 on) and, when
// introduce is set and other peers are connected, one LIST for each.
void SendAcceptanceRecords(ConnectionRecord *record, uint32_t callerVersion, BOOL introduce);

// QCON and QAFR into any send queue, framed for chat streams and bare for
// conference streams; both kick the window.  0 when the record did not fit.
int SendKeepAliveQuery(HWND window, SOCKET socket, uint8_t *queue, uint32_t *used, uint32_t capacity, int framed);
int SendKeepAliveAnswer(HWND window, SOCKET socket, uint8_t *queue, uint32_t *used, uint32_t capacity, int framed);

// WBDT with n message bytes.
int SendWBData(ConnectionRecord *record, uint16_t n, const void *message);
// WBDT to each non-empty slot (or, without slots, to every connection)
// whose peer takes whiteboard data.  Only mode 1 sends; the block is freed
// in every case.
enum { WB_SLOT_COUNT = 6 };
void BroadcastWBData(int mode, uint16_t n, void *block, ConnectionRecord *const *slots);

// ---- receiving -------------------------------------------------------------

// Handles one complete record received on the window's connection: the
// chat code's own words here, every other word through the handler its
// subsystem registered.  FALSE when the connection no longer exists
// afterwards: the window must not touch the record again.
BOOL DispatchInbandRecord(HWND window, ConnectionRecord *record, const uint8_t *data, uint32_t length);

// A record whose stated length cannot be one of this protocol: the stream
// is out of step, so the connection is closed with a status text.
void InbandLengthOutOfStep(HWND window, ConnectionRecord *record, uint32_t statedLength);

// The in-band PORT or NACK in data (10 or 12 bytes) from the record's
// connection: offered to the subsystems that wait for replies (in the
// order they registered, chat/transport.h), then to the private chat.
void HandleInbandReply(const uint8_t *data, uint32_t length, ConnectionRecord *record);
