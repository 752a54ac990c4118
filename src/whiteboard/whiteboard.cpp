// The WhiteSlate session: the hidden manager window that the chat code
// tells about ready and departed peers and hands every whiteboard message,
// the table of participating peers, and the join and leave handshake.
#include "whiteboard/whiteboard.h"

#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "chat/connection.h"
#include "chat/core/inband.h"
#include "chat/inband.h"
#include "whiteboard/whiteboard_res.h"
#include "whiteboard/whiteslate.h"

HWND WBSessionWindow;
HWND WhiteSlateWindow;
wb::SessionList WBSessionList;

namespace {

// Hands a message to the chat streams: to the members, to one peer, or
// (members none) to every connection.
void BroadcastMessage(const uint8_t *message, uint16_t n, ConnectionRecord *const *members)
{
    void *block = AllocGlobalMem(n);
    if (!block)
        return;
    std::memcpy(block, message, n);
    BroadcastWBData(1, n, block, members);
}

void MembersOf(ConnectionRecord **out)
{
    for (int i = 0; i < WB_SLOT_COUNT; i++)
        out[i] = (ConnectionRecord *)WBSessionList.slots[i];
}

void SendJoinTo(ConnectionRecord *record)
{
    uint8_t join[wb::JOIN_SIZE];
    wb::BuildJoin(join, sizeof(join));
    ConnectionRecord *one[WB_SLOT_COUNT] = {record};
    BroadcastMessage(join, sizeof(join), record ? one : nullptr);
}

void WBOnPeerReady(ConnectionRecord *record)
{
    if (record && IsConnectionListed(record) && record->version > 2200 && WhiteSlateWindow)
        SendJoinTo(record);
}

// A peer that leaves, by its leave or with its connection, no longer owns
// its draws: whoever comes next with the same record cannot undo them.
void WBPeerLeaves(ConnectionRecord *record)
{
    LeaveWBPeer(record);
    if (WhiteSlateRecord *s = OpenSlate()) {
        wb::DisownPeerDraws(&s->history, record);
        for (ConnectionRecord *&reached : s->drawAudience)
            if (reached == record)
                reached = nullptr;
    }
}

// The older-WhiteSlate box waits for the message loop: shown from inside
// the chat reader, its own loop would read the next join and open another
// box inside it.  One at a time; joins meanwhile are not boxed again.
bool OlderBoxPending;

void WBOnOlderPeer(char *name)
{
    char text[512];
    wsprintfA(text, "%s %s", name ? name : "", LoadResString(IDS_WB_OLDER_TEXT));
    FreeGlobalMem(&name);
    MessageBoxA(MainWindow, text, LoadResString(IDS_WB_OLDER_TITLE), MB_ICONEXCLAMATION | MB_OK);
    OlderBoxPending = false;
}

void WBOnData(const WBDataRef *ref)
{
    uint8_t *data = ref->data;
    ConnectionRecord *sender = ref->record;
    uint8_t kind = wb::ReceivedKind(data, ref->length);
    WhiteSlateRecord *s = OpenSlate();
    switch (kind) {
    case wb::WB_DRAW_START:
    case wb::WB_MORE_POINTS:
        if (s)
            ReceiveWBDraw(s, data, ref->length, sender);
        break;
    case wb::WB_JOIN:
        if (wb::JoinVersion(data, ref->length) >= wb::WB_VERSION)
            JoinWBPeer(sender);
        else
            ShowOlderWhiteSlateBox(sender);
        break;
    case wb::WB_LEAVE: WBPeerLeaves(sender); break;
    case wb::WB_UNDO:
        if (s)
            ReceiveWBUndo(s, sender);
        break;
    default: break;
    }
    FreeGlobalMem(&data);
}

LRESULT CALLBACK WBSessionWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_WBPEERREADY: WBOnPeerReady((ConnectionRecord *)lParam); return 0;
    case UM_WBPEERGONE: WBPeerLeaves((ConnectionRecord *)lParam); return 0;
    case UM_WBDATA: WBOnData((const WBDataRef *)lParam); return 0;
    case UM_WBOLDERPEER: WBOnOlderPeer((char *)lParam); return 0;
    case WM_DESTROY:
        if (WhiteSlateWindow)
            DestroyWindow(WhiteSlateWindow);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

BOOL RegisterWBSessionClass()
{
    return RegisterWindowClass("WBSessionManager", WBSessionWndProc,
                               CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1, nullptr, nullptr);
}

HWND CreateWBSessionManager()
{
    return CreateWindowExA(0, "WBSessionManager", "", WS_POPUP, 0, 0, 2, 2, nullptr, nullptr, AppInstance,
                           nullptr);
}

HWND OpenWhiteSlate(HWND owner)
{
    (void)owner;
    if (WhiteSlateWindow) {
        // Minimised, the frame has no caption to restore it by.
        if (IsIconic(WhiteSlateWindow))
            ShowWindow(WhiteSlateWindow, SW_RESTORE);
        SetFocus(WhiteSlateWindow);
        return WhiteSlateWindow;
    }
    HWND frame = CreateWhiteSlate();
    if (frame)
        SendWBJoinToAll();
    return frame;
}

void SendWBJoinToAll() { SendJoinTo(nullptr); }

const char *WBPeerName(const ConnectionRecord *record)
{
    return record->handle[0] ? record->handle : record->user;
}

static void ShowPeerHelp(const ConnectionRecord *record, UINT id)
{
    char name[64];
    lstrcpynA(name, WBPeerName(record), sizeof(name));
    ShowWBHelpText(0, 0, (std::string(name) + LoadResString(id)).c_str());
}

void JoinWBPeer(ConnectionRecord *record)
{
    if (!record) {
        SendWBJoinToAll();
        return;
    }
    wb::JoinOutcome joined = wb::EnterPeer(&WBSessionList, record);
    if (joined == wb::JOIN_ALREADY)
        return;
    RefreshParticipants();
    if (!WhiteSlateWindow)
        return;
    ShowPeerHelp(record, IDS_WB_JOINED);
    SendJoinTo(record);
}

void LeaveWBPeer(ConnectionRecord *record)
{
    if (!record) {
        uint8_t leave[wb::LEAVE_SIZE];
        wb::BuildLeave(leave, sizeof(leave));
        BroadcastMessage(leave, sizeof(leave), nullptr);
        return;
    }
    if (!wb::RemovePeer(&WBSessionList, record))
        return;
    RefreshParticipants();
    if (WhiteSlateWindow)
        ShowPeerHelp(record, IDS_WB_LEFT);
}

void ShowOlderWhiteSlateBox(const ConnectionRecord *record)
{
    if (OlderBoxPending || !WBSessionWindow)
        return;
    // The name is copied: the connection may be gone when the box shows.
    const char *name = WBPeerName(record);
    char *copy = (char *)AllocGlobalMem(lstrlenA(name) + 1);
    if (!copy)
        return;
    lstrcpyA(copy, name);
    if (!PostMessageA(WBSessionWindow, UM_WBOLDERPEER, 0, (LPARAM)copy)) {
        FreeGlobalMem(&copy);
        return;
    }
    OlderBoxPending = true;
}

static bool QueueToMember(ConnectionRecord *member, const uint8_t *message, uint16_t n)
{
    return member && IsConnectionListed(member) && PeerTakesWord(member, "WBDT") && SendWBData(member, n, message);
}

// A new local draw reaches no one until its start goes out: its undo sent
// before then would undo the previous draw at the peers.
void WhiteSlateRecord::LocalDrawBegins()
{
    for (ConnectionRecord *&reached : drawAudience)
        reached = nullptr;
}

void WhiteSlateRecord::Send(const uint8_t *message, uint16_t n)
{
    ConnectionRecord *members[WB_SLOT_COUNT];
    MembersOf(members);
    if (message[0] == wb::WB_DRAW_START) {
        // A draw's later messages (and its undo) go only where its start
        // went: at a member whose queue dropped the start they would join
        // the previous draw.
        for (int i = 0; i < WB_SLOT_COUNT; i++)
            drawAudience[i] = QueueToMember(members[i], message, n) ? members[i] : nullptr;
        return;
    }
    for (ConnectionRecord *member : members)
        for (ConnectionRecord *reached : drawAudience)
            if (member && member == reached) {
                QueueToMember(member, message, n);
                break;
            }
}

BOOL HandleWBData(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    const uint8_t *message;
    uint16_t n;
    if (!WBSessionWindow || !ParseWBData(data, length, &message, &n))
        return TRUE;
    WBDataRef ref = {record, (uint8_t *)AllocGlobalMem(n), n};
    if (!ref.data)
        return TRUE;
    std::memcpy(ref.data, message, n);
    SendMessageA(WBSessionWindow, UM_WBDATA, 0, (LPARAM)&ref);
    return TRUE;
}
