// The conference stream: the packets each side queues, the flushing of the
// send queues, the byte-by-byte receiver and what each packet does when it
// arrives, with the host's relay of its members' lines.
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/core/peer_versions.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/core/conf_queue.h"
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"
#include "media/speech_control.h"
#include "voice/voice.h"

namespace {

// Carries conference traffic between the sockets and the records of a window. Outgoing packets go
// into a connection's send queue and are written from there, at once or when the last hold on
// writes is released; a blocked write is resumed by FlushConfQueue. Incoming bytes pass from
// ReadConfByte through CollectConfPacket to HandleConfPacket, which acts as host or member by the
// record's mode. The queue writers only flag a broken connection, and FlushConfQueue removes or
// reports it later, so the connection list can be walked while queueing. Handlers may remove the
// connection they serve, so ReadConfByte looks it up again after each packet.
uint8_t LocalColour()
{
    return LocalTextRecord ? LocalTextRecord->colour : 0;
}

// A connection that must be removed is looked at again from the message
// loop: the writers walk the connections, and a removal queues CRMV to all
// the others.
void KickConnection(HWND window, SOCKET socket)
{
    // The posted message looks like a socket notification without an error: FD_WRITE alone in
    // lParam leaves the error half zero. Posting, not sending, lets the current walk over the
    // connections finish first.
    if (window && socket != INVALID_SOCKET)
        PostMessageA(window, UM_SOCKETEVENT, (WPARAM)socket, FD_WRITE);
}

// Builds a working view of the connection's queue for the core functions. The count and the front
// are copies, while the index is reached by pointer, so each change made through the view must be
// followed by KeepQueue, or the connection goes on with a stale count.
ConfQueue QueueOf(ConfConnectionRecord *c)
{
    return {c->sendQueue, c->queueCapacity, c->queueLineRoom, c->queued, c->queueFront, &c->queueIndex};
}

void KeepQueue(ConfConnectionRecord *c, const ConfQueue &q)
{
    c->queued = q.queued;
    c->queueFront = q.front;
}

// Queues without sending; 1 when the packet was queued or merged.
int AddToQueue(HWND window, ConfConnectionRecord *c, const uint8_t *packet, uint32_t length)
{
    // Once a packet that must arrive is lost, the stream behind it is of no
    // use to the member.
    if (c->state & CONF_STATE_FELL_BEHIND)
        return 0;
    ConfQueue q = QueueOf(c);
    ConfQueueResult result = ConfQueuePacket(&q, packet, length);
    KeepQueue(c, q);
    // The flag stops further queueing and writing for this connection at once; the removal itself
    // waits for FlushConfQueue.
    if (result == CONF_QUEUE_LOST) {
        c->state |= CONF_STATE_FELL_BEHIND;
        KickConnection(window, c->socket);
    }
    return result == CONF_QUEUE_ADDED || result == CONF_QUEUE_MERGED;
}

// Sends what the queue holds, until it is empty or the socket would block
// (the write notification then says when to go on).  Never removes the
// connection: a failed send is kept for the write notification.  True
// when bytes went.
bool WriteConfQueue(HWND window, ConfConnectionRecord *c)
{
    // Each of these flags stops writing until FlushConfQueue has dealt with it. It clears the
    // blocked flag and tries again; the other two end in a removal or an error report.
    const uint32_t stopped = CONF_STATE_FELL_BEHIND | CONF_STATE_SEND_FAILED | CONF_STATE_WRITE_BLOCKED;
    if (!(c->state & CONF_STATE_CONNECTED) || (c->state & stopped) || c->socket == INVALID_SOCKET ||
        !c->sendQueue)
        return false;
    bool went = false;
    while (c->queued) {
        // Sending starts at the beginning of the buffer each time, so ConfQueueSent must have
        // moved the unsent rest there. If 100 bytes are queued and 60 go, the next turn offers the
        // remaining 40.
        int sent = send(c->socket, (const char *)c->sendQueue, (int)c->queued, 0);
        if (sent == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                c->state |= CONF_STATE_WRITE_BLOCKED;
            } else {
                c->state |= CONF_STATE_SEND_FAILED;
                // Kept because the report is made later, when WSAGetLastError may already return
                // the error of another call.
                c->sendError = error;
                KickConnection(window, c->socket);
            }
            break;
        }
        if (sent <= 0)
            break;
        ConfQueue q = QueueOf(c);
        ConfQueueSent(&q, (uint32_t)sent);
        KeepQueue(c, q);
        went = true;
    }
    return went;
}

void SendingNotice(ConferenceRecord *record)
{
    // A wParam of 1 tells of sending; ReceiveConfBytes uses 2 for receiving.
    if (record->statusBar)
        SendMessageA(record->statusBar, UM_NETACTIVITY, 1, 0);
}

// One write attempt for every connection with something to send, and one
// activity notice for them all.
void WriteConfQueues(HWND window, ConferenceRecord *record)
{
    bool went = false;
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c->queued && WriteConfQueue(window, c))
            went = true;
    if (went)
        SendingNotice(record);
}

// Writers that queue on many connections hold the writes until all are
// queued.
void HoldWrites(ConferenceRecord *record)
{
    // A counter and not a flag, because holds nest: ReadConfByte holds with 1, a relayed line
    // raises it to 2 and back to 1 without writing, and the final release to 0 writes everything.
    // Each hold needs its release, or QueueConfPacket stops writing for this record.
    record->writesHeld++;
}

void ReleaseWrites(HWND window, ConferenceRecord *record)
{
    if (record->writesHeld)
        record->writesHeld--;
    if (!record->writesHeld)
        WriteConfQueues(window, record);
}

ConfIdentityFields IdentityOf(const ConfConnectionRecord *c)
{
    return {c->memberId, c->handle, c->user, c->host, c->colour};
}

void QueueMember(HWND window, ConfConnectionRecord *to, const char word[4], const ConfConnectionRecord *about)
{
    uint8_t packet[CONF_MEMBER_SIZE];
    BuildConfMember(word, IdentityOf(about), packet);
    AddToQueue(window, to, packet, sizeof(packet));
}

// The same packet on every connection but one, in one pass: each is
// written once when all have it.
void QueueToOthers(HWND window, ConferenceRecord *record, const ConfConnectionRecord *except, const uint8_t *packet,
                   uint32_t length)
{
    // AddToQueue never writes by itself; the hold matters for the release, which writes at once
    // when this is the outermost hold and leaves the writing to the outer holder otherwise.
    HoldWrites(record);
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c != except)
            AddToQueue(window, c, packet, length);
    ReleaseWrites(window, record);
}

ConfMemberRecord *FindMember(ConferenceRecord *record, uint32_t id)
{
    for (ConfMemberRecord *m = record->members; m; m = m->next)
        if (m->memberId == id)
            return m;
    return nullptr;
}

// Makes the entry of the persons list for a member record or a connection. The owner is stored
// untyped, so isMember must match its real type: ConfPersonIdentityOf casts by it. The entry comes
// back unlinked, and the caller puts it into the list and into the owner's person field.
ConfPersonEntry *NewPerson(ConferenceRecord *record, void *owner, bool isMember, const char *handle,
                           const char *user, const char *host)
{
    ConfPersonEntry *entry = (ConfPersonEntry *)AllocGlobalMem(sizeof(ConfPersonEntry));
    if (!entry)
        return nullptr;
    entry->record = owner;
    entry->isMember = isMember ? 1 : 0;
    // Someone who arrives while all are heard starts out heard as well.
    entry->flags = record->hearAll ? (uint32_t)PERSON_HEAR : 0u;
    ConfDisplayName(entry->displayName, sizeof(entry->displayName), handle, user, host);
    return entry;
}

// ---- received packets -----------------------------------------------------------------

// The spoken form of a line: the text alone, NUL-ended.
void SpeakLine(const uint8_t *text, uint32_t n)
{
    char spoken[CONF_MAX_PACKET];
    // One byte is kept for the NUL, so a text that fills the buffer loses its end.
    if (n > sizeof(spoken) - 1)
        n = sizeof(spoken) - 1;
    std::memcpy(spoken, text, n);
    spoken[n] = '\0';
    SpeakConfText(spoken);
}

void ShowLine(ConferenceRecord *record, HWND pane, uint8_t colour, bool mark, const char *name, bool nameWhole,
              const ConfLineView &line)
{
    char shown[CONF_MAX_PACKET + 32];
    size_t n = ConfLineText(shown, sizeof(shown), mark, name, nameWhole, line.text, line.n);
    (void)record;
    PostConfLine(pane, colour, shown, (uint32_t)n);
}

// The member's side of a line. The id in the packet, not the connection, names the speaker, since
// each line comes through the host; 0 stands for the host itself. The host's lines in a moderated
// conference go to their own pane and skip the per-person choice, and the rest go to the visitors'
// pane.
void HandleMemberLine(HWND window, ConferenceRecord *record, const ConfLineView &line)
{
    bool chooseMode = (record->filter & CONF_FILTER_CHOOSE) != 0;
    ConfConnectionRecord *host = ConfHostConnection(record);
    if (!host)
        return;
    char name[200];
    uint8_t colour;
    ConfPersonEntry *entry;
    if (line.memberId != 0) {
        ConfMemberRecord *m = FindMember(record, line.memberId);
        // A line from an id that was never listed, or is already removed, is dropped: there is no
        // name to show it under.
        if (!m)
            return;
        ConfSpeakerName(name, sizeof(name), m->handle, m->user, m->host);
        colour = m->colour;
        entry = m->person;
    } else if (!(record->mode & CONF_HOST_IS_UNMODERATED)) {
        // The moderator's own lines: the pane is the name.
        if (record->moderatorPane)
            PostConfLine(record->moderatorPane, host->colour, (const char *)line.text, line.n);
        if (record->hearAll)
            SpeakLine(line.text, line.n);
        return;
    } else {
        ConfSpeakerName(name, sizeof(name), host->handle, host->user, host->host);
        colour = host->colour;
        entry = host->person;
    }
    // A line that is filtered out here is not spoken either. A speaker without a person entry, as
    // after a failed allocation, is judged with flags 0.
    if (!ConfLineShown(chooseMode, entry != nullptr, entry ? entry->flags : 0))
        return;
    if (entry && (entry->flags & PERSON_HEAR))
        SpeakLine(line.text, line.n);
    bool welcome = line.isWelcome;
    // A welcome line is headed by a fixed resource text in place of the host's name, and nameWhole
    // is set for it alone.
    ShowLine(record, record->visitorsPane, colour, line.isPrivate, welcome ? LoadResString(IDS_CONF_WELCOME_NAME) : name,
             welcome, line);
    (void)window;
}

// The host's side of a line. The speaker is the connection it came on, and its stored memberTarget
// says whom it is meant for. ConfHostRelay weighs this with the mode and the choice made for the
// person, and its decision separately rules relaying, speaking and showing.
void HandleHostedLine(HWND window, ConferenceRecord *record, ConfConnectionRecord *speaker, const ConfLineView &line)
{
    uint32_t target = speaker->memberTarget;
    ConfConnectionRecord *to = nullptr;
    // Only a real member id is looked up. When that member has left, the result stays null, and
    // ConfHostRelay is told so by its last argument.
    if (target != CONF_TARGET_EVERYONE && target != CONF_TARGET_HOST)
        to = FindConfConnection(record, target);
    ConfPersonEntry *entry = speaker->person;
    ConfRelayDecision d = ConfHostRelay((record->mode & CONF_HOST_MODERATED) != 0,
                                        (record->filter & CONF_FILTER_CHOOSE) != 0, entry ? entry->flags : 0, target,
                                        to != nullptr);
    // Passing the speaker as source stamps the relayed line with the speaker's id and keeps it
    // from going back to the speaker.
    if (d.relay == CONF_RELAY_EVERYONE)
        ConfHostSend(window, (const char *)line.text, line.n, speaker, nullptr, 0);
    else if (d.relay == CONF_RELAY_ONE)
        ConfHostSend(window, (const char *)line.text, line.n, speaker, to, 0);
    if (d.speak)
        SpeakLine(line.text, line.n);
    if (d.show) {
        char name[200];
        ConfSpeakerName(name, sizeof(name), speaker->handle, speaker->user, speaker->host);
        ShowLine(record, record->visitorsPane, speaker->colour, d.mark, name, false, line);
    }
}

void HandleConfHostInfo(HWND window, ConferenceRecord *record, ConfConnectionRecord *host, const uint8_t *packet,
                        uint32_t size)
{
    ConfHostInfoFields f;
    ReadConfHostInfo(packet, size, &f);
    CopyText(host->handle, sizeof(host->handle), f.handle);
    // Cleaned before the name goes into the person entry, the pane caption and the window title
    // below.
    ConfCleanName(host->handle);
    // Without a colour the packet changes neither field. The version kept here decides in
    // HandleConfMemberAdded whether colours in member packets count.
    if (f.hasColour) {
        host->colour = f.colour;
        host->version = f.version;
    }
    char name[200];
    ConfSpeakerName(name, sizeof(name), host->handle, host->user, host->host);
    if (f.unmoderated) {
        record->mode |= CONF_HOST_IS_UNMODERATED;
        if (record->moderatorPane) {
            HWND pane = record->moderatorPane;
            // Cleared before DestroyWindow, which sends messages while it runs: code reached from
            // there must not find the dying pane in the record.
            record->moderatorPane = nullptr;
            DestroyWindow(pane);
            LayoutConferenceWindow(window);
        }
        // In an unmoderated conference the host speaks among the visitors and so needs an entry in
        // the list. The test keeps a repeated host info from adding a second one; the entry goes
        // to the front, while members are appended.
        if (!host->person) {
            ConfPersonEntry *entry = NewPerson(record, host, false, host->handle, host->user, host->host);
            if (entry) {
                entry->next = record->persons;
                if (record->persons)
                    record->persons->prev = entry;
                record->persons = entry;
                host->person = entry;
            }
            NotifyConfPersons(record);
        }
    } else if (record->moderatorPane) {
        char caption[260];
        wsprintfA(caption, "%s (%.200s)", LoadResString(IDS_CONF_MODERATOR), name);
        SetWindowTextA(record->moderatorPane, caption);
    }
    char title[300];
    wsprintfA(title, "%s - %.200s", LoadResString(IDS_CONF_TITLE), name);
    SetWindowTextA(window, title);
}

void HandleConfMemberAdded(HWND window, ConferenceRecord *record, const uint8_t *packet, uint32_t size)
{
    // A host lists at most its own limit of members; anything beyond is a
    // host that would fill our memory.
    uint32_t count = 0;
    for (ConfMemberRecord *m = record->members; m; m = m->next)
        count++;
    if (count >= CONF_MAX_CONNECTIONS)
        return;
    ConfMemberRecord *m = (ConfMemberRecord *)AllocGlobalMem(sizeof(ConfMemberRecord));
    if (!m) {
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_MEMBER_MEMORY));
        return;
    }
    ConfMemberFields f;
    ReadConfMember(packet, size, &f);
    m->memberId = f.memberId;
    CopyText(m->handle, sizeof(m->handle), f.handle);
    CopyText(m->user, sizeof(m->user), f.user);
    CopyText(m->host, sizeof(m->host), f.host);
    ConfCleanName(m->handle);
    ConfCleanName(m->user);
    ConfCleanName(m->host);
    // Depends on the host info having come first, since that sets the version; SendConfHostInfo
    // queues it ahead of the members for this reason.
    ConfConnectionRecord *host = ConfHostConnection(record);
    if (f.hasColour && host && host->version >= CONF_COLOR_VERSION)
        m->colour = f.colour;
    ConfPersonEntry *entry = NewPerson(record, m, true, m->handle, m->user, m->host);
    if (!entry)
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_PERSON_MEMORY));
    // May be null: the member is still listed, so its lines find a speaker and a later removal
    // finds the record.
    m->person = entry;
    AppendToConfList(&record->members, m);
    if (entry)
        AppendToConfList(&record->persons, entry);
    NotifyConfPersons(record);
}

// Takes over a new text colour. On the host it belongs to the sending connection and is passed on
// to the others; on a member the id tells whose it is, with 0 for the host, whose connection is
// the one it came on.
void HandleConfColor(HWND window, ConferenceRecord *record, ConfConnectionRecord *from, const uint8_t *packet,
                     uint32_t size)
{
    uint8_t colour = ReadConfColor(packet, size);
    if (ConfIsHosting(record->mode)) {
        // The host knows who sent it: the packet's own id is not trusted.
        // A repeat of the colour the others know tells them nothing.
        if (from->colour == colour)
            return;
        from->colour = colour;
        ConfSendColor(window, colour, from);
        return;
    }
    uint32_t id = ReadConfId(packet, size);
    if (id == 0) {
        from->colour = colour;
    } else if (ConfMemberRecord *m = FindMember(record, id)) {
        m->colour = colour;
    }
}

void HandleConfPacket(HWND window, ConfConnectionRecord *c, const uint8_t *packet, uint32_t size)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    bool hosting = ConfIsHosting(record->mode);
    // The role goes into the classification, because cases such as the host info and the member
    // packets act without asking again which side they run on.
    switch (ClassifyConfPacket(packet, size, hosting)) {
    case CONF_PACKET_LINE: {
        // Cleaned once, before anything shows, relays, logs or speaks it.
        uint8_t text[CONF_MAX_PACKET];
        ConfLineView line = CleanConfLine(ReadConfLine(packet, size), text, sizeof(text));
        if (hosting)
            HandleHostedLine(window, record, c, line);
        else
            HandleMemberLine(window, record, line);
        break;
    }
    case CONF_PACKET_MEMBER_ADD: HandleConfMemberAdded(window, record, packet, size); break;
    case CONF_PACKET_MEMBER_REMOVE:
        if (ConfMemberRecord *m = FindMember(record, ReadConfId(packet, size)))
            RemoveConfMember(window, m, 1);
        break;
    case CONF_PACKET_HOST_INFO: HandleConfHostInfo(window, record, c, packet, size); break;
    case CONF_PACKET_QUERY: {
        uint8_t answer[CONF_HEADER_SIZE];
        BuildConfHeader("QAFR", answer);
        QueueConfPacket(window, c, answer, sizeof(answer));
        break;
    }
    case CONF_PACKET_ANSWER: break; // the byte that brought it already cleared the query
    // Only the lowest bit counts: 1 sets the flag, 0 or 2 clears it.
    case CONF_PACKET_FOLLOW: c->followsDisplay = (ReadConfNumber(packet, size) & 1) ? (uint32_t)CONF_FOLLOWS_DISPLAY : 0u; break;
    case CONF_PACKET_DISPLAY: HandleDisplayPacket(window, packet, size); break;
    case CONF_PACKET_PRIVATE: {
        uint32_t id = ReadConfId(packet, size);
        // The target stays with the connection and applies to each later line until another
        // private or public packet changes it. An id of 0 means the host, which has no member id
        // of its own.
        c->memberTarget = id ? id : CONF_TARGET_HOST;
        break;
    }
    case CONF_PACKET_PUBLIC: c->memberTarget = CONF_TARGET_EVERYONE; break;
    case CONF_PACKET_COLOR: HandleConfColor(window, record, c, packet, size); break;
    case CONF_PACKET_DROP: break;
    }
}

} // namespace

// ---- queueing and sending ---------------------------------------------------------------

int QueueConfPacket(HWND window, ConfConnectionRecord *connection, const uint8_t *packet, uint32_t length)
{
    // The result tells only whether the packet was queued or merged, not whether it was sent.
    // While writes are held it stays in the queue for ReleaseWrites; a query answered during a
    // host's read waits this way.
    if (!connection)
        return 0;
    int queued = AddToQueue(window, connection, packet, length);
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (record && !record->writesHeld && WriteConfQueue(window, connection))
        SendingNotice(record);
    return queued;
}

void ConfHostSend(HWND window, const char *text, uint32_t length, ConfConnectionRecord *source,
                  ConfConnectionRecord *target, int welcome)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    uint8_t packet[CONF_MAX_PACKET];
    if (length > CONF_MAX_PACKET - CONF_LINE_HEADER)
        length = CONF_MAX_PACKET - CONF_LINE_HEADER;
    // Without a target the line is for everyone and the welcome flag has no effect. With one it is
    // a welcome or a private line. A null source gives id 0, the host speaking itself, and then no
    // connection is left out.
    const char *word = !target ? "CDAT" : welcome ? "CWEL" : "CPDT";
    size_t size = BuildConfLine(word, source ? source->memberId : 0, text, length, packet, sizeof(packet));
    if (!size)
        return;
    if (target)
        QueueConfPacket(window, target, packet, (uint32_t)size);
    else
        QueueToOthers(window, record, source, packet, (uint32_t)size);
}

void ConfClientSend(HWND window, const char *text)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    ConfConnectionRecord *host = record ? ConfHostConnection(record) : nullptr;
    if (!host || !text)
        return;
    uint8_t packet[CONF_MAX_PACKET];
    size_t n = std::strlen(text);
    if (n > CONF_MAX_PACKET - CONF_LINE_HEADER)
        n = CONF_MAX_PACKET - CONF_LINE_HEADER;
    // The id is sent as 0, since the host puts in the id of the connection when it relays the
    // line.
    size_t size = BuildConfLine("CDAT", 0, text, (uint32_t)n, packet, sizeof(packet));
    if (size)
        QueueConfPacket(window, host, packet, (uint32_t)size);
}

void SendConfHostInfo(HWND window, ConfConnectionRecord *newcomer)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !newcomer)
        return;
    uint8_t info[CONF_HOST_INFO_SIZE];
    ConfIdentityFields me = {0, record->confHandle, record->confUser, record->confHost, LocalColour()};
    BuildConfHostInfo((record->mode & CONF_HOST_UNMODERATED) != 0, me, THIS_PROTOCOL_VERSION, info);
    // The host info must be first in the newcomer's queue: its version decides how the member
    // packets after it are read. The hold lets the info and the whole list go out together.
    HoldWrites(record);
    AddToQueue(window, newcomer, info, sizeof(info));
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c != newcomer)
            QueueMember(window, newcomer, "CADD", c);
    ReleaseWrites(window, record);
}

void SendConfMemberAdded(HWND window, ConfConnectionRecord *newcomer)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !newcomer)
        return;
    uint8_t packet[CONF_MEMBER_SIZE];
    BuildConfMember("CADD", IdentityOf(newcomer), packet);
    QueueToOthers(window, record, newcomer, packet, sizeof(packet));
    // Allows SendConfMemberRemoved to announce the departure later; without it the others would
    // keep the member in their lists.
    newcomer->announced = 1;
}

void SendConfMemberRemoved(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    // Nobody was told of a member whose admission failed half-way: a CRMV
    // would take away another member behind the same address.
    if (!record || !connection || !connection->announced)
        return;
    uint8_t added[CONF_MEMBER_SIZE], removed[CONF_MEMBER_SIZE];
    // Built the same way as in SendConfMemberAdded, so that an arrival still waiting in a queue
    // can be recognised and taken out.
    BuildConfMember("CADD", IdentityOf(connection), added);
    BuildConfMember("CRMV", IdentityOf(connection), removed);
    // A colour change of the id may be another member's behind the same
    // address: then it stays, even where the leaving one's announcement goes.
    bool idShared = false;
    for (ConfConnectionRecord *c = record->connections; c && !idShared; c = c->next)
        idShared = c != connection && c->memberId == connection->memberId;
    HoldWrites(record);
    for (ConfConnectionRecord *c = record->connections; c; c = c->next) {
        if (c == connection)
            continue;
        // A member that has not read of the arrival yet never reads of it:
        // a member leaving and joining in a loop leaves nothing behind.
        ConfQueue q = QueueOf(c);
        bool cancelled = ConfQueueCancelAdd(&q, added, sizeof(added), idShared);
        KeepQueue(c, q);
        // Only a member whose queued arrival could not be cancelled has to be told of the
        // departure.
        if (!cancelled)
            AddToQueue(window, c, removed, sizeof(removed));
    }
    ReleaseWrites(window, record);
}

void SendConfWelcome(HWND window, ConfConnectionRecord *newcomer)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !record->welcome[0])
        return;
    // The NUL is forced into the last byte, so strlen cannot run past the array whatever was
    // stored there.
    record->welcome[sizeof(record->welcome) - 1] = '\0';
    ConfHostSend(window, record->welcome, (uint32_t)std::strlen(record->welcome), nullptr, newcomer, 1);
}

void ConfSendColor(HWND window, uint8_t colour, ConfConnectionRecord *source)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    uint8_t packet[CONF_COLOR_SIZE];
    if (ConfIsHosting(record->mode)) {
        // The host names the member whose colour changed, or 0 for its own, and leaves that member
        // out. A member below sends 0 to the host, which goes by the connection instead.
        BuildConfColor(source ? source->memberId : 0, colour, packet);
        QueueToOthers(window, record, source, packet, sizeof(packet));
    } else if (ConfConnectionRecord *host = ConfHostConnection(record)) {
        BuildConfColor(0, colour, packet);
        QueueConfPacket(window, host, packet, sizeof(packet));
    }
}

void SendFollowFlag(HWND window)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    ConfConnectionRecord *host = record && ConfIsJoined(record->mode) ? ConfHostConnection(record) : nullptr;
    if (!host)
        return;
    uint8_t packet[CONF_ID_SIZE];
    BuildConfId("DFLW", DisplayFollow == 1 ? 1 : 0, packet);
    QueueConfPacket(window, host, packet, sizeof(packet));
}

// Continues sending after a write notification, and acts on the failures that the queue writers
// only flagged. The fell-behind test comes first because its stream is already incomplete; after a
// removal or a report the connection must not be touched again.
void FlushConfQueue(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    if (connection->state & CONF_STATE_FELL_BEHIND) {
        ConfStatus(window, LoadResString(IDS_CONF_FELL_BEHIND), connection->host);
        RemoveConfConnection(window, connection);
        return;
    }
    if (connection->state & CONF_STATE_SEND_FAILED) {
        ReportConfError(window, connection, LoadResString(IDS_CONF_SEND_ERROR), connection->sendError);
        return;
    }
    // This call is the sign that the socket takes data again. If the flag stayed set,
    // WriteConfQueue would return at once and the queue would never drain.
    connection->state &= ~CONF_STATE_WRITE_BLOCKED;
    if (WriteConfQueue(window, connection))
        SendingNotice(record);
}

// ---- receiving --------------------------------------------------------------------

// Fills the connection's buffer with what the socket holds, a host's read
// no more than its members' count allows (ConfHostReadSize): false when
// nothing came (or the connection is being removed).
static bool ReceiveConfBytes(HWND window, ConferenceRecord *record, ConfConnectionRecord *connection)
{
    if (record->statusBar)
        SendMessageA(record->statusBar, UM_NETACTIVITY, 2, 0);
    uint32_t want = ConfIsHosting(record->mode) ? ConfHostReadSize(record->connectionCount)
                                                : (uint32_t)sizeof(connection->received);
    int n = recv(connection->socket, (char *)connection->received, (int)want, 0);
    if (n == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // A would-block result only means that there is nothing to read now; other errors are
        // reported, after which the caller must not use the connection without looking it up.
        if (error != WSAEWOULDBLOCK)
            ReportConfError(window, connection, LoadResString(IDS_CONF_RECV_ERROR), error);
        return false;
    }
    // 0: the peer closed; its close notification removes the connection.
    if (n <= 0)
        return false;
    connection->receivedAt = 0;
    connection->receivedCount = (uint32_t)n;
    return true;
}

void ReadConfByte(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !(connection->state & CONF_STATE_CONNECTED))
        return;
    // A host relays what one read brought, then writes each member once.
    bool hosting = ConfIsHosting(record->mode);
    // The count in the record keeps this hold apart from those taken by the handlers, so their
    // releases do not write before the read is finished.
    if (hosting)
        HoldWrites(record);
    // What a handler's own message loop (a box) left of an earlier read is
    // collected first, in order; then one receive, which also asks for the
    // next read notification.
    bool received = false;
    for (bool listed = true; listed;) {
        if (connection->receivedAt >= connection->receivedCount) {
            // The flag limits a call to one receive. With 3 bytes left over, the first turn
            // collects them, the second receives and collects, and the third finds the buffer used
            // up and stops.
            if (received || !ReceiveConfBytes(window, record, connection))
                break;
            received = true;
        }
        while (connection->receivedAt < connection->receivedCount) {
            // The position moves on before the byte is handled, so a nested read from a handler's
            // message loop continues with the next byte and does not collect this one twice.
            uint8_t byte = connection->received[connection->receivedAt++];
            // A handler may remove the connection, or the window.
            if (CollectConfPacket(window, byte, connection) &&
                (!(record = ConferenceRecordOf(window)) || !ConfConnectionListed(record, connection))) {
                listed = false;
                break;
            }
        }
    }
    // The record is fetched again, as a handler may have destroyed the window. If it still exists
    // the hold must be given back, even when this connection is gone.
    if (hosting && (record = ConferenceRecordOf(window)) != nullptr)
        ReleaseWrites(window, record);
}

// Feeds one byte to the collector and handles the packet it completes. Returns 1 only after a
// handler has run, which tells ReadConfByte to check that the connection still exists; on 0
// nothing was handled.
int CollectConfPacket(HWND window, uint8_t byte, ConfConnectionRecord *connection)
{
    // Any byte shows that the peer is alive, so the idle count and the open query are reset before
    // the byte is looked at.
    connection->ticks = 0;
    connection->state &= ~CONF_STATE_QUERY_OUT;
    ConfCollectResult result = ConfCollectByte(&connection->collector, connection->packet, byte);
    if (result == CONF_COLLECT_NEED_BLOCK) {
        connection->packet = (uint8_t *)AllocGlobalMem(connection->collector.length);
        if (connection->packet)
            ConfCollectorBody(&connection->collector, connection->packet);
        else
            ConfCollectorSkip(&connection->collector);
        // Without memory the body is skipped and not collected, which keeps the stream in step for
        // the next packet.
        return 0;
    }
    if (result != CONF_COLLECT_PACKET)
        return 0;
    // The handlers may remove this connection: the packet leaves it first.
    uint8_t *block = connection->packet;
    connection->packet = nullptr;
    uint32_t size;
    const uint8_t *packet = ConfCollectedPacket(&connection->collector, block, &size);
    uint8_t header[CONF_HEADER_SIZE];
    // A packet that is not in the block is copied to the stack, so that the handler can go on
    // reading it after removing the connection whose collector gave it.
    if (packet != block) {
        std::memcpy(header, packet, CONF_HEADER_SIZE);
        packet = header;
    }
    HandleConfPacket(window, connection, packet, size);
    FreeGlobalMem(&block);
    return 1;
}

// Takes a member and its person entry out of the lists and frees both. With tell 0 neither the
// modes of the person are ended nor the persons list announced.
void RemoveConfMember(HWND window, ConfMemberRecord *member, int tell)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !member)
        return;
    UnlinkFromConfList(&record->members, member);
    ConfPersonEntry *entry = member->person;
    if (entry) {
        UnlinkConfPerson(record, entry);
        // Must run before the entry is freed below, since it still works with it.
        if (tell)
            EndConfPersonModes(window, record, entry);
    }
    FreeGlobalMem(&entry);
    FreeGlobalMem(&member);
    if (tell)
        NotifyConfPersons(record);
}

// ---- small shared look-ups ----------------------------------------------------------------

bool ConfConnectionListed(const ConferenceRecord *record, const ConfConnectionRecord *connection)
{
    for (const ConfConnectionRecord *c = record ? record->connections : nullptr; c; c = c->next)
        if (c == connection)
            return true;
    return false;
}

ConfConnectionRecord *FindConfConnection(ConferenceRecord *record, uint32_t memberId)
{
    for (ConfConnectionRecord *c = record ? record->connections : nullptr; c; c = c->next)
        if (c->memberId == memberId)
            return c;
    return nullptr;
}

ConfConnectionRecord *ConfHostConnection(ConferenceRecord *record)
{
    // In a joined conference the head of the list is the connection to the host. A hosting record
    // gives null, so callers can use this as their test for the member role.
    return record && ConfIsJoined(record->mode) ? record->connections : nullptr;
}

void ConfDisplayName(char *dst, size_t cap, const char *handle, const char *user, const char *host)
{
    ConfSpeakerName(dst, cap, handle, user, host);
}

ConfPersonIdentity ConfPersonIdentityOf(const ConfPersonEntry *entry)
{
    // An entry without an owner gives id 0 and empty strings. The order here is host, user,
    // handle, the reverse of the one in IdentityOf.
    ConfPersonIdentity id = {0, "", "", ""};
    if (!entry || !entry->record)
        return id;
    if (entry->isMember) {
        const ConfMemberRecord *m = (const ConfMemberRecord *)entry->record;
        return {m->memberId, m->host, m->user, m->handle};
    }
    const ConfConnectionRecord *c = (const ConfConnectionRecord *)entry->record;
    return {c->memberId, c->host, c->user, c->handle};
}

void NotifyConfPersons(ConferenceRecord *record)
{
    // Called after the list has changed, as the button receives its current head, which is null
    // when nobody is left. SendMessageA returns only when the receiver is done with it.
    if (record && record->controllerButton && IsWindow(record->controllerButton))
        SendMessageA(record->controllerButton, UM_CONFPERSONSCHANGED, 0, (LPARAM)record->persons);
}

void SpeakConfText(const char *text)
{
    // Nothing is spoken while VoiceCall is set, without a speech context, or for an empty text.
    if (SpeechContext && !VoiceCall && text && text[0])
        SpeakText(SpeechContext, text);
}
