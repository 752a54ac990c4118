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
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"
#include "media/speech_control.h"
#include "voice/voice.h"

namespace {

enum : uint32_t { kFlushPiece = 1024 };

uint8_t LocalColour()
{
    return LocalTextRecord ? LocalTextRecord->colour : 0;
}

// One write notification waits per window and socket: a second one would
// only find the queue empty.
void KickConnection(HWND window, SOCKET socket)
{
    if (!window || socket == INVALID_SOCKET)
        return;
    MSG waiting;
    if (PeekMessageA(&waiting, window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_NOREMOVE | PM_NOYIELD) &&
        (SOCKET)waiting.wParam == socket && WSAGETSELECTEVENT(waiting.lParam) == FD_WRITE)
        return;
    PostMessageA(window, UM_SOCKETEVENT, (WPARAM)socket, FD_WRITE);
}

ConfIdentityFields IdentityOf(const ConfConnectionRecord *c)
{
    return {c->memberId, c->handle, c->user, c->host, c->colour};
}

void QueueMember(HWND window, ConfConnectionRecord *to, const char word[4], const ConfConnectionRecord *about)
{
    uint8_t packet[CONF_MEMBER_SIZE];
    BuildConfMember(word, IdentityOf(about), packet);
    QueueConfPacket(window, to, packet, sizeof(packet));
}

// The same packet on every connection but one.
void QueueToOthers(HWND window, ConferenceRecord *record, const ConfConnectionRecord *except, const uint8_t *packet,
                   uint32_t length)
{
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c != except)
            QueueConfPacket(window, c, packet, length);
}

ConfMemberRecord *FindMember(ConferenceRecord *record, uint32_t id)
{
    for (ConfMemberRecord *m = record->members; m; m = m->next)
        if (m->memberId == id)
            return m;
    return nullptr;
}

ConfPersonEntry *NewPerson(ConferenceRecord *record, void *owner, bool isMember, const char *handle,
                           const char *user, const char *host)
{
    ConfPersonEntry *entry = (ConfPersonEntry *)AllocGlobalMem(sizeof(ConfPersonEntry));
    if (!entry)
        return nullptr;
    entry->record = owner;
    entry->isMember = isMember ? 1 : 0;
    entry->flags = record->hearAll ? (uint32_t)PERSON_HEAR : 0u;
    ConfDisplayName(entry->displayName, sizeof(entry->displayName), handle, user, host);
    return entry;
}

// ---- received packets -----------------------------------------------------------------

// The spoken form of a line: the text alone, NUL-ended.
void SpeakLine(const uint8_t *text, uint32_t n)
{
    char spoken[CONF_MAX_PACKET];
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
    if (!ConfLineShown(chooseMode, entry != nullptr, entry ? entry->flags : 0))
        return;
    if (entry && (entry->flags & PERSON_HEAR))
        SpeakLine(line.text, line.n);
    bool welcome = line.isWelcome;
    ShowLine(record, record->visitorsPane, colour, line.isPrivate, welcome ? LoadResString(IDS_CONF_WELCOME_NAME) : name,
             welcome, line);
    (void)window;
}

void HandleHostedLine(HWND window, ConferenceRecord *record, ConfConnectionRecord *speaker, const ConfLineView &line)
{
    uint32_t target = speaker->memberTarget;
    ConfConnectionRecord *to = nullptr;
    if (target != CONF_TARGET_EVERYONE && target != CONF_TARGET_HOST)
        to = FindConfConnection(record, target);
    ConfPersonEntry *entry = speaker->person;
    ConfRelayDecision d = ConfHostRelay((record->mode & CONF_HOST_MODERATED) != 0,
                                        (record->filter & CONF_FILTER_CHOOSE) != 0, entry ? entry->flags : 0, target,
                                        to != nullptr);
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
    ConfCleanName(host->handle);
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
            record->moderatorPane = nullptr;
            DestroyWindow(pane);
            LayoutConferenceWindow(window);
        }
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
    ConfConnectionRecord *host = ConfHostConnection(record);
    if (f.hasColour && host && host->version >= CONF_COLOR_VERSION)
        m->colour = f.colour;
    ConfPersonEntry *entry = NewPerson(record, m, true, m->handle, m->user, m->host);
    if (!entry)
        ConfStatus(window, "%s", LoadResString(IDS_CONF_NO_PERSON_MEMORY));
    m->person = entry;
    AppendToConfList(&record->members, m);
    if (entry)
        AppendToConfList(&record->persons, entry);
    NotifyConfPersons(record);
}

void HandleConfColor(HWND window, ConferenceRecord *record, ConfConnectionRecord *from, const uint8_t *packet,
                     uint32_t size)
{
    uint8_t colour = ReadConfColor(packet, size);
    if (ConfIsHosting(record->mode)) {
        // The host knows who sent it: the packet's own id is not trusted.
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
    case CONF_PACKET_FOLLOW: c->followsDisplay = (ReadConfNumber(packet, size) & 1) ? (uint32_t)CONF_FOLLOWS_DISPLAY : 0u; break;
    case CONF_PACKET_DISPLAY: HandleDisplayPacket(window, packet, size); break;
    case CONF_PACKET_PRIVATE: {
        uint32_t id = ReadConfId(packet, size);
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
    if (!connection)
        return 0;
    int queued = 0;
    bool mustArrive = ConfPacketMustArrive(packet, length);
    uint32_t room = mustArrive ? connection->queueCapacity : connection->queueLineRoom;
    // Once a packet that must arrive is lost, the stream behind it is of no
    // use to the member.
    bool behind = (connection->state & CONF_STATE_FELL_BEHIND) != 0;
    if (!behind && connection->sendQueue && ConfPacketFits(connection->queued, length, room)) {
        std::memcpy(connection->sendQueue + connection->queued, packet, length);
        connection->queued += length;
        queued = 1;
    } else if (mustArrive) {
        connection->state |= CONF_STATE_FELL_BEHIND;
    }
    KickConnection(window, connection->socket);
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
    QueueConfPacket(window, newcomer, info, sizeof(info));
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c != newcomer)
            QueueMember(window, newcomer, "CADD", c);
}

// A member's CADD or CRMV to everyone else.
static void AnnounceMember(HWND window, ConfConnectionRecord *member, const char word[4])
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !member)
        return;
    uint8_t packet[CONF_MEMBER_SIZE];
    BuildConfMember(word, IdentityOf(member), packet);
    QueueToOthers(window, record, member, packet, sizeof(packet));
}

void SendConfMemberAdded(HWND window, ConfConnectionRecord *newcomer)
{
    AnnounceMember(window, newcomer, "CADD");
}

void SendConfMemberRemoved(HWND window, ConfConnectionRecord *connection)
{
    AnnounceMember(window, connection, "CRMV");
}

void SendConfWelcome(HWND window, ConfConnectionRecord *newcomer)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !record->welcome[0])
        return;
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

void FlushConfQueue(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    // Removed here rather than where the packet was lost: the writers walk
    // the connections, and a removal queues CRMV to all the others.
    if (connection->state & CONF_STATE_FELL_BEHIND) {
        ConfStatus(window, LoadResString(IDS_CONF_FELL_BEHIND), connection->host);
        RemoveConfConnection(window, connection);
        return;
    }
    if (!(connection->state & CONF_STATE_CONNECTED) || !connection->queued)
        return;
    if (record->statusBar)
        SendMessageA(record->statusBar, UM_NETACTIVITY, 1, 0);
    uint32_t piece = connection->queued < kFlushPiece ? connection->queued : kFlushPiece;
    int sent = send(connection->socket, (const char *)connection->sendQueue, (int)piece, 0);
    if (sent == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK)
            ReportConfError(window, connection, LoadResString(IDS_CONF_SEND_ERROR), error);
        return;
    }
    uint32_t k = (uint32_t)sent;
    if (k > connection->queued)
        k = connection->queued;
    std::memmove(connection->sendQueue, connection->sendQueue + k, connection->queued - k);
    connection->queued -= k;
    if (connection->queued)
        KickConnection(window, connection->socket);
}

// ---- receiving --------------------------------------------------------------------

void ReadConfByte(HWND window, ConfConnectionRecord *connection)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !(connection->state & CONF_STATE_CONNECTED))
        return;
    if (record->statusBar)
        SendMessageA(record->statusBar, UM_NETACTIVITY, 2, 0);
    uint8_t byte;
    int n = recv(connection->socket, (char *)&byte, 1, 0);
    if (n == 1) {
        CollectConfPacket(window, byte, connection);
        return;
    }
    if (n == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK)
            ReportConfError(window, connection, LoadResString(IDS_CONF_RECV_ERROR), error);
    }
    // 0: the peer closed; its close notification removes the connection.
}

void CollectConfPacket(HWND window, uint8_t byte, ConfConnectionRecord *connection)
{
    connection->ticks = 0;
    connection->state &= ~CONF_STATE_QUERY_OUT;
    ConfCollectResult result = ConfCollectByte(&connection->collector, connection->packet, byte);
    if (result == CONF_COLLECT_NEED_BLOCK) {
        connection->packet = (uint8_t *)AllocGlobalMem(connection->collector.length);
        if (connection->packet)
            ConfCollectorBody(&connection->collector, connection->packet);
        else
            ConfCollectorSkip(&connection->collector);
        return;
    }
    if (result != CONF_COLLECT_PACKET)
        return;
    // The handlers may remove this connection: the packet leaves it first.
    uint8_t *block = connection->packet;
    connection->packet = nullptr;
    uint32_t size;
    const uint8_t *packet = ConfCollectedPacket(&connection->collector, block, &size);
    uint8_t header[CONF_HEADER_SIZE];
    if (packet != block) {
        std::memcpy(header, packet, CONF_HEADER_SIZE);
        packet = header;
    }
    HandleConfPacket(window, connection, packet, size);
    FreeGlobalMem(&block);
}

void RemoveConfMember(HWND window, ConfMemberRecord *member, int tell)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !member)
        return;
    UnlinkFromConfList(&record->members, member);
    ConfPersonEntry *entry = member->person;
    if (entry) {
        UnlinkConfPerson(record, entry);
        if (tell)
            EndConfPersonModes(window, record, entry);
    }
    FreeGlobalMem(&entry);
    FreeGlobalMem(&member);
    if (tell)
        NotifyConfPersons(record);
}

// ---- small shared look-ups ----------------------------------------------------------------

ConfConnectionRecord *FindConfConnection(ConferenceRecord *record, uint32_t memberId)
{
    for (ConfConnectionRecord *c = record ? record->connections : nullptr; c; c = c->next)
        if (c->memberId == memberId)
            return c;
    return nullptr;
}

ConfConnectionRecord *ConfHostConnection(ConferenceRecord *record)
{
    return record && ConfIsJoined(record->mode) ? record->connections : nullptr;
}

void ConfDisplayName(char *dst, size_t cap, const char *handle, const char *user, const char *host)
{
    ConfSpeakerName(dst, cap, handle, user, host);
}

ConfPersonIdentity ConfPersonIdentityOf(const ConfPersonEntry *entry)
{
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
    if (record && record->controllerButton && IsWindow(record->controllerButton))
        SendMessageA(record->controllerButton, UM_CONFPERSONSCHANGED, 0, (LPARAM)record->persons);
}

void SpeakConfText(const char *text)
{
    if (SpeechContext && !VoiceCall && text && text[0])
        SpeakText(SpeechContext, text);
}
