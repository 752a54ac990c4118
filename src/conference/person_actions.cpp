// What the conference controller asks of a conference window for the
// selected person: choose, remove, private line, hear, name into the input
// line and a direct chat connection.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "chat/connection.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/core/conference_ui_core.h"

namespace {

// The controller posts the entry's address; by the time the request is
// handled the person may have left and the entry been freed, so only an
// entry still in the list is acted on.  Its index, or -1.
int IndexOfPerson(const ConferenceRecord *record, const ConfPersonEntry *entry)
{
    // Only addresses are compared; entry itself must not be read here, since it may already be
    // freed. The index counts in list order, the same order in which ApplyAction collects the
    // entries.
    int i = 0;
    for (const ConfPersonEntry *p = record->persons; p; p = p->next, i++)
        if (p == entry)
            return i;
    return -1;
}

// Copies the marks into a flat array for ApplyPersonAction, writes them back and then carries out
// what the result asks for. A null entry is meant for Reset, which ignores the index.
void ApplyAction(HWND window, ConferenceRecord *record, confui::PersonAction action, ConfPersonEntry *entry)
{
    std::vector<ConfPersonEntry *> entries;
    for (ConfPersonEntry *p = record->persons; p; p = p->next)
        entries.push_back(p);
    std::vector<uint32_t> flags;
    flags.reserve(entries.size());
    for (ConfPersonEntry *p : entries)
        flags.push_back(p->flags);
    size_t index = 0;
    if (entry) {
        int found = IndexOfPerson(record, entry);
        if (found < 0)
            return;
        index = (size_t)found;
    }
    confui::PersonActionResult r = confui::ApplyPersonAction(action, flags.data(), flags.size(), index);
    // An action can change other entries too, such as the one losing the private mark, so all
    // marks are written back.
    for (size_t i = 0; i < entries.size(); i++)
        entries[i]->flags = flags[i];
    // When the private line moves from one person to another, only sendPrivate is set, so a joined
    // conference sends one CPRV and no CNPV before it.
    if (r.endPrivate)
        EndPrivateTarget(window);
    if (r.sendPrivate && entry)
        SendPrivateTarget(window, entry);
    // A chooseMode of -1 matches neither branch and leaves the filter as it was.
    if (r.chooseMode == 1)
        record->filter |= CONF_FILTER_CHOOSE;
    else if (r.chooseMode == 0)
        record->filter &= ~(uint32_t)CONF_FILTER_CHOOSE;
}

void QueueTargetPacket(HWND window, ConferenceRecord *record, bool isPrivate, uint32_t memberId)
{
    ConfConnectionRecord *host = ConfHostConnection(record);
    if (!host)
        return;
    uint8_t packet[12];
    // CPRV carries a member id after the 8-byte header, CNPV is the header alone; the length field
    // counts the whole packet.
    uint32_t length = isPrivate ? 12 : 8;
    wire::Writer w(packet, length);
    w.word(0, isPrivate ? "CPRV" : "CNPV");
    w.u32le(4, length);
    if (isPrivate)
        w.bytes(8, &memberId, 4); // member ids travel in network order, as held
    QueueConfPacket(window, host, packet, length);
}

void NameToInput(ConferenceRecord *record, ConfPersonEntry *entry)
{
    if (!record->input)
        return;
    // Ten name characters, the colon, the space and the NUL need 13 bytes, so the text fits.
    char text[16];
    confui::NameForInput(entry->displayName, text, sizeof(text));
    SetWindowTextA(record->input, text);
    int length = (int)std::strlen(text);
    // Equal start and end select nothing and put the caret behind the prefix, ready for typing.
    SendMessageA(record->input, EM_SETSEL, (WPARAM)length, (LPARAM)length);
}

void DirectConnect(const ConfPersonEntry *entry)
{
    PeerAddress *address = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
    if (!address)
        return;
    // The identity is copied into the block because the request is handled later, when the entry
    // may be gone.
    ConfPersonIdentity id = ConfPersonIdentityOf(entry);
    CopyText(address->host, sizeof(address->host), id.host);
    CopyText(address->user, sizeof(address->user), id.user);
    address->address = id.memberId;
    address->automatic = 0;
    // After a successful post the block must be left alone here, as the message carries its
    // address; only a failed post leaves it to be freed.
    if (!PostMessageA(MainWindow, UM_CONNECTREQUEST, 1, (LPARAM)address)) {
        FreeGlobalMem(&address);
        return;
    }
    if (IsIconic(MainWindow))
        ShowWindow(MainWindow, SW_RESTORE);
}

} // namespace

void SendPrivateTarget(HWND window, ConfPersonEntry *entry)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !entry)
        return;
    if (ConfIsHosting(record->mode)) {
        // A host sends no packet: it keeps the target's connection itself. entry->record is taken
        // as a connection only when isMember is not set; for a member entry the target becomes
        // null.
        record->privateTarget = entry->isMember ? nullptr : (ConfConnectionRecord *)entry->record;
        return;
    }
    ConfConnectionRecord *host = ConfHostConnection(record);
    if (!host)
        return;
    uint32_t id = ConfPersonIdentityOf(entry).memberId;
    // The host's own id is replaced by 0, so a private line to the host travels as CPRV with id 0.
    QueueTargetPacket(window, record, true, id == host->memberId ? 0 : id);
}

void EndPrivateTarget(HWND window)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return;
    // Hosting, clearing the pointer is enough; joined, the host has to be told with CNPV.
    if (ConfIsHosting(record->mode))
        record->privateTarget = nullptr;
    else
        QueueTargetPacket(window, record, false, 0);
}

LRESULT ConfOnPersonAction(HWND window, UINT msg, ConfPersonEntry *entry)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return 0;
    // Handled before the entry check because a reset concerns the whole list and needs no entry.
    if (msg == UM_CONFRESETFLAGS) {
        ApplyAction(window, record, confui::PersonAction::Reset, nullptr);
        NotifyConfPersons(record);
        return 0;
    }
    // Must come before the switch: NameToInput and DirectConnect read the entry without checking
    // it themselves.
    if (!entry || IndexOfPerson(record, entry) < 0)
        return 0;
    switch (msg) {
    case UM_CONFCHOOSE: ApplyAction(window, record, confui::PersonAction::Choose, entry); break;
    case UM_CONFPRIVATE: ApplyAction(window, record, confui::PersonAction::Private, entry); break;
    case UM_CONFREMOVE: ApplyAction(window, record, confui::PersonAction::Remove, entry); break;
    case UM_CONFHEAR: ApplyAction(window, record, confui::PersonAction::Hear, entry); break;
    // This request and the direct connection change no marks, so they return without
    // NotifyConfPersons.
    case UM_CONFNAMETOINPUT: NameToInput(record, entry); return 0;
    case UM_CONFDIRECTCONNECT: DirectConnect(entry); return 0;
    default: return 0;
    }
    NotifyConfPersons(record);
    return 0;
}
