// The records of a conference window and of its connections, and the
// functions the conference's windows, packets and controller share.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "chat/core/text_record.h"
#include "conference/core/conf_queue.h"
#include "conference/core/conf_wire.h"

struct PeerAddress;
struct PendingDialog;

// Modes: tests are bit tests.
enum : uint16_t {
    CONF_HOST_MODERATED = 1,
    CONF_JOINED = 2,
    CONF_HOST_UNMODERATED = 4,
    CONF_HOST_IS_UNMODERATED = 8, // added to CONF_JOINED by the host's MINF
};
inline bool ConfIsHosting(uint16_t mode) { return (mode & (CONF_HOST_MODERATED | CONF_HOST_UNMODERATED)) != 0; }
inline bool ConfIsJoined(uint16_t mode) { return (mode & CONF_JOINED) != 0; }

// State bits of a ConfConnectionRecord.
enum : uint32_t {
    CONF_STATE_CLOSED = 1,
    CONF_STATE_CONNECTING = 2,
    CONF_STATE_JOIN_SENT = 8,
    CONF_STATE_CONNECTED = 32,
    CONF_STATE_REPORTING = 64, // an error is being reported: not removed again
    CONF_STATE_QUERY_OUT = 128,
    // A packet the member must not miss found no room: the connection is
    // removed at its next write notification, and nothing more is queued.
    CONF_STATE_FELL_BEHIND = 256,
    // A send would block: the write notification tells when it can go on.
    CONF_STATE_WRITE_BLOCKED = 512,
    // A send failed: the connection is removed at its next write
    // notification, never by the writer that walks the connections.
    CONF_STATE_SEND_FAILED = 1024,
};

// ConfPersonEntry flags: REMOVED, CHOSEN and PRIVATE exclude each other.
enum : uint32_t {
    PERSON_REMOVED = 1,
    PERSON_CHOSEN = 2,
    PERSON_PRIVATE = 4,
    PERSON_HEAR = 8,
};

// ConferenceRecord filter bits.
enum : uint32_t { CONF_FILTER_CHOOSE = 2 };

enum : uint32_t {
    CONF_MAX_CONNECTIONS = CONF_MAX_MEMBERS,
    CONF_FOLLOWS_DISPLAY = 4,
    CONF_TARGET_EVERYONE = 0,
    CONF_TARGET_HOST = 1,
};

struct ConfPersonEntry;

// One conference TCP connection: a member's at the host, the host's at a
// member.  member id to person lie as in ConfMemberRecord.
struct ConfConnectionRecord {
    ConfConnectionRecord *next;
    ConfConnectionRecord *prev;
    uint32_t memberId; // IPv4, network order
    char host[150];
    char user[49];
    char handle[31];
    ConfPersonEntry *person;
    uint32_t requestId; // network order
    uint32_t state;     // CONF_STATE_*
    SOCKET socket;      // INVALID_SOCKET when none
    uint32_t ticks;
    HWND window;
    uint32_t version;
    uint32_t followsDisplay; // CONF_FOLLOWS_DISPLAY or 0
    uint8_t *packet;         // the packet being received, or none
    uint32_t packetBytes;
    uint8_t *sendQueue;
    uint32_t queueCapacity;
    uint32_t queueLineRoom; // lines fill the queue only this far
    uint32_t queued;
    uint32_t memberTarget; // hosting: CONF_TARGET_* or a member id
    uint8_t colour;
    // The header of the packet under way and how far it has come.
    ConfCollector collector;
    uint32_t queueFront; // the unsent rest of a packet partly sent (ConfQueue)
    int sendError;       // with CONF_STATE_SEND_FAILED
    // Hosting: the other members were told of this one (CADD), so they must
    // be told when it leaves.
    uint32_t announced;
    // Bytes read from the socket and not yet collected: a handler's own
    // message loop reads on from here, in order.
    uint8_t received[CONF_MAX_PACKET];
    uint32_t receivedAt;
    uint32_t receivedCount;
    // A read notification came while the thread had input, a timer or a
    // paint due: the read waits for the window's resume timer, or for
    // whatever else comes for the conference first (ConfTakeUpPausedReads).
    // Non-zero, it is the pause's number (ConferenceRecord readPauses), so
    // that the reads that waited longest are taken up first.
    uint32_t readPaused;
    // Where the send queue's packets that later ones change lie (ConfQueue).
    ConfQueueIndex queueIndex;
};

// Another member of a joined conference, as the host announced it.
struct ConfMemberRecord {
    ConfMemberRecord *next;
    ConfMemberRecord *prev;
    uint32_t memberId;
    char host[150];
    char user[49];
    char handle[31];
    ConfPersonEntry *person;
    uint8_t colour;
};

// One person the conference controller lists; record is the
// ConfConnectionRecord or ConfMemberRecord of the person (both begin their
// identity at the same place, reached through ConfPersonIdentity).
struct ConfPersonEntry {
    ConfPersonEntry *next;
    ConfPersonEntry *prev;
    uint32_t flags; // PERSON_*
    char displayName[200];
    void *record;
    uint32_t isMember; // 1: record is a ConfMemberRecord
};

struct ConferenceRecord {
    ConferenceRecord *next;
    ConferenceRecord *prev;
    HWND window;
    HWND input;
    HWND controllerButton;
    HWND sendButton, clearButton, closeButton, eraseButton;
    HWND hangupButton, visitorsButton;
    HWND displayButton;
    HWND loggingButton;
    HWND hearButton;
    HWND moderatorPane; // none when unmoderated
    HWND visitorsPane;
    ConfConnectionRecord *connections;
    ConfMemberRecord *members;
    ConfPersonEntry *persons;
    TextRecord moderatorText;
    TextRecord visitorsText;
    uint16_t mode;
    uint16_t maxConnections;
    uint16_t connectionCount;
    ConfConnectionRecord *privateTarget;
    HWND statusBar;
    uint32_t filter;
    HBRUSH backgroundBrush;
    char confUser[49];
    char confHost[150];
    char confHandle[31];
    PendingDialog *joinDialogs;
    uint16_t displayOn;
    char welcome[256];
    HANDLE logFile;
    uint32_t permitAllAges;
    uint32_t hearAll;
    uint32_t visitorCount;
    HFONT buttonFont;
    WNDPROC inputProc;
    // While non-zero, queued packets wait to be written: a host that takes
    // in what one read brought writes each member once afterwards.
    uint32_t writesHeld;
    // When reading last let the thread's paints through (GetTickCount).
    uint32_t readPaintTick;
    // The number of the last read that paused (never 0).
    uint32_t readPauses;
};

// The conference's lists are doubly linked through next and prev, the head
// having no prev.
template <typename T> void AppendToConfList(T **head, T *item)
{
    T *last = *head;
    while (last && last->next)
        last = last->next;
    item->next = nullptr;
    item->prev = last;
    if (last)
        last->next = item;
    else
        *head = item;
}

template <typename T> void UnlinkFromConfList(T **head, T *item)
{
    if (item->prev)
        item->prev->next = item->next;
    else if (*head == item)
        *head = item->next;
    if (item->next)
        item->next->prev = item->prev;
    item->next = item->prev = nullptr;
}

// Child ids.
enum { ID_CONF_MODERATOR_PANE = 103, ID_CONF_VISITORS_PANE = 104, ID_CONF_STATUS_BAR = 150 };

// ---- globals -------------------------------------------------------------------

extern ConferenceRecord *ConferenceList;    // in creation order
extern ConferenceRecord *DisplayConference; // drives display mode, or none
extern char *ConferenceMessage;             // the current user's welcome text (256 bytes)

// The record of a conference window (its window long), or none.
ConferenceRecord *ConferenceRecordOf(HWND window);

// ---- window --------------------------------------------------------------------

// Status text on the conference's own bar (wvsprintf rules).
void ConfStatus(HWND window, const char *format, ...);
// The error-report rule: format takes host, error and its text; a
// connection already reporting only shows it, any other is removed.
void ReportConfError(HWND window, ConfConnectionRecord *connection, const char *format, int error);
// The create parameter of OpenConferenceWindow as WM_CREATE reads it.
uint16_t ConfCreateMode(const void *params, const PeerAddress **address);
// Reads each connection whose read waits for the resume timer once, so
// that what its member sent earlier is relayed before what comes next for
// the conference (an arrival, a close).
void ConfTakeUpPausedReads(HWND window);
// Lays the children out for the window's current client size.
void LayoutConferenceWindow(HWND window);
// Sends RINF to every connected chat peer of version 172 or later.
void AnnounceConferenceToPeers();

// The conference log: 1 when a log was opened.
int OpenConfLog(HWND window);
void WriteConfLog(HWND window, const char *text, int endOfLine);
void CloseConfLog(HWND window);

// ---- join ----------------------------------------------------------------------

int StartConfJoin(HWND window, const char *host, uint32_t address, const char *user);
int SendConfJoinRequest(HWND statusBar, ConfConnectionRecord *connection);
// The connect of a joining connection completed: the request goes out.
void ContinueConfJoin(HWND window, ConfConnectionRecord *connection);
int SendConfPort(HWND statusBar, SOCKET socket, uint32_t requestId, uint16_t value);
int SendConfNack(SOCKET socket, uint32_t requestId, uint32_t reason);
int AddConfConnection(HWND window, const uint8_t *request, const sockaddr_in *peer, SOCKET socket);
void RemoveConfConnection(HWND window, ConfConnectionRecord *connection);
// 1 Yes, 0 No.
int AskConferenceJoin(HWND window, const uint8_t *request, SOCKET socket);

// ---- packets -------------------------------------------------------------------

// Hosting: CDAT (CPDT with a target, CWEL with welcome) from source (0
// when none) to everyone but the source, or to the target only.
void ConfHostSend(HWND window, const char *text, uint32_t length, ConfConnectionRecord *source,
                  ConfConnectionRecord *target, int welcome);
// Joined: CDAT with id 0 to the host.
void ConfClientSend(HWND window, const char *text);
void SendConfHostInfo(HWND window, ConfConnectionRecord *newcomer);
void SendConfMemberAdded(HWND window, ConfConnectionRecord *newcomer);
void SendConfMemberRemoved(HWND window, ConfConnectionRecord *connection);
void SendConfWelcome(HWND window, ConfConnectionRecord *newcomer);
void ConfSendColor(HWND window, uint8_t colour, ConfConnectionRecord *source);
void SendFollowFlag(HWND window);
// Queues a whole packet under the queueing rule (conf_queue.h) and tries
// to send the queue unless the conference holds its writes; 1 when it was
// queued or merged.  A packet that must arrive and finds no room marks the
// connection as fallen behind; its write notification then removes it.
int QueueConfPacket(HWND window, ConfConnectionRecord *connection, const uint8_t *packet, uint32_t length);
// The write notification: removes a connection that fell behind or whose
// send failed, otherwise sends what its queue holds.
void FlushConfQueue(HWND window, ConfConnectionRecord *connection);
// The read notification of a connected connection: reads what the socket
// holds and feeds it to the packet collector byte by byte.
void ReadConfByte(HWND window, ConfConnectionRecord *connection);
void ReadConfReply(HWND window, ConfConnectionRecord *connection);
// 1 when the byte completed a packet and its handler ran (which may have
// removed the connection).
int CollectConfPacket(HWND window, uint8_t byte, ConfConnectionRecord *connection);
// True while the connection is one of the record's.
bool ConfConnectionListed(const ConferenceRecord *record, const ConfConnectionRecord *connection);
// Removes the member; tell: on CRMV (controller told, modes end with their
// status), 0 at teardown.
void RemoveConfMember(HWND window, ConfMemberRecord *member, int tell);
// The connection with that member id (the first in list order), or none.
ConfConnectionRecord *FindConfConnection(ConferenceRecord *record, uint32_t memberId);
// The connection to the host of a joined conference, or none.
ConfConnectionRecord *ConfHostConnection(ConferenceRecord *record);
// Handle, or "user@host" when the handle is empty, cut to cap - 1.
void ConfDisplayName(char *dst, size_t cap, const char *handle, const char *user, const char *host);
// The identity a person entry names, whichever record it belongs to.
struct ConfPersonIdentity {
    uint32_t memberId;
    const char *host;
    const char *user;
    const char *handle;
};
ConfPersonIdentity ConfPersonIdentityOf(const ConfPersonEntry *entry);
// Unlinks a person entry from the record's persons (the entry stays).
void UnlinkConfPerson(ConferenceRecord *record, ConfPersonEntry *entry);
// The person that leaves held private mode or was the last chosen one:
// the mode ends with its status text and the alert.
void EndConfPersonModes(HWND window, ConferenceRecord *record, ConfPersonEntry *entry);
// Tells the controller button that the persons changed (wParam 0).
void NotifyConfPersons(ConferenceRecord *record);
// Speaks a conference line when the speech driver exists and no voice call
// runs.
void SpeakConfText(const char *text);

// ---- panes ---------------------------------------------------------------------

// Posts a received line (a global copy of length bytes) to the pane.
void PostConfLine(HWND pane, uint8_t colour, const char *text, uint32_t length);
// Takes the window's waiting posted msg messages off its queue and frees
// the global block each carries in lParam.
void FreePostedBlocks(HWND window, UINT msg);
// Blanks a pane in its current colour and restarts its history (Erase).
void EraseConfPane(HWND pane, TextRecord *t);
// Class registration, called at start-up: the conference window and its
// two panes.
LRESULT CALLBACK ConferenceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ConfModWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ConfAudWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- provided by the conference's display, person actions, dialogs and
// controller ---------------------------------------------------------------------

void ConfBeginDisplay(HWND window, int moderator, int browserReady);
void ConfEndDisplay(HWND window, int notify);
void HandleDisplayPacket(HWND window, const uint8_t *packet, uint32_t length); // DBGN, DEND, DURL
void SendPrivateTarget(HWND window, ConfPersonEntry *entry);
void EndPrivateTarget(HWND window);
void LoadConfIdentitySettings(ConferenceRecord *record);
HWND CreateConfControllerButton(HWND window);
void DestroyConfController();
ConfPersonEntry *SelectedConfPerson();
// UM_CONFDIRECTCONNECT ... UM_CONFHEAR and UM_CONFRESETFLAGS.
LRESULT ConfOnPersonAction(HWND window, UINT msg, ConfPersonEntry *entry);
