// Private chat: PRIV asks, the in-band PORT or NACK answers, NPRV ends.
#include "chat/private_chat.h"

#include "base/alert.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/request_lists.h"
#include "base/toolbar.h"
#include "chat/chat_stream_res.h"
#include "chat/connection.h"
#include "chat/core/inband.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"
#include "chat/pick_party.h"

uint32_t PrivateChatState = PRIVATE_NONE;
ConnectionRecord *PrivateChatPeer;
uint32_t PrivateChatId;

namespace {

const int kPrivateButton = 26;
// The id of the request the open Private Chat Request dialog asks about.
uint32_t AskedId;

void StatusText(const char *format, const char *user = "", const char *host = "")
{
    if (StatusWindow)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, format, user, host);
}

// The partner's Private button is checked and the only one enabled; with
// no partner every Private button is enabled and unchecked.
void ShowPrivateButtons()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!c->bar)
            continue;
        BOOL mine = c == PrivateChatPeer;
        SendMessageA(c->bar, UM_TB_CHECKBUTTON, kPrivateButton, mine ? 1 : 0);
        SendMessageA(c->bar, UM_TB_ENABLEBUTTON, kPrivateButton, (!PrivateChatPeer || mine) ? 1 : 0);
    }
}

void EndPrivateChat()
{
    PrivateChatPeer = nullptr;
    PrivateChatState = PRIVATE_NONE;
    ShowPrivateButtons();
}

int SendPrivRecord(ConnectionRecord *record, bool end)
{
    uint8_t out[PRIV_RECORD_SIZE];
    BuildPrivRecord(end, PrivateChatId, out);
    return QueueInband(record, out, sizeof(out)) ? 1 : 0;
}

// The peer a private chat from the main menu goes to: the only one, or
// the user's pick.  The pick runs a modal loop: what it returns is checked
// against the list again.
ConnectionRecord *ChoosePartner(HWND owner)
{
    if (!ConnectionList)
        return nullptr;
    if (!ConnectionList->next)
        return ConnectionList;
    ConnectionRecord *picked = PickParty(owner, 0);
    if (picked == PICK_PARTY_ALL || !IsConnectionListed(picked))
        return nullptr;
    return picked;
}

void EndRequestDialogs(ConnectionRecord *record, uint32_t id, bool anyId)
{
    for (PendingDialog *e = PrivateRequestList; e; e = e->next)
        if (e->request == record && e->dialog && (anyId || id == AskedId))
            EndDialog(e->dialog, 0);
}

} // namespace

void TogglePrivateChat(HWND owner, ConnectionRecord *record)
{
    if (PrivateChatPeer) {
        SendPrivEnd(PrivateChatPeer);
        EndPrivateChat();
        StatusText("Private chat ended.");
        return;
    }
    ConnectionRecord *partner = record ? record : ChoosePartner(owner);
    // The pick's loop may have let a peer's request in meanwhile.
    if (!IsConnectionListed(partner) || PrivateChatPeer)
        return;
    PrivateChatId = htonl(RequestCounter++);
    if (!SendPrivRecord(partner, false))
        return; // its queue is full: no request is out, nothing to wait for
    PrivateChatState = PRIVATE_REQUESTED;
    PrivateChatPeer = partner;
    StatusText("Private chat requested. Waiting for response.");
    ShowPrivateButtons();
}

int SendPrivRequest(ConnectionRecord *record)
{
    return SendPrivRecord(record, false);
}

int SendPrivEnd(ConnectionRecord *record)
{
    return SendPrivRecord(record, true);
}

void HandlePrivRequest(const uint8_t *data, uint32_t length, ConnectionRecord *record)
{
    bool end;
    uint32_t id;
    if (!ParsePrivRecord(data, length, &end, &id) || end)
        return;
    if (PrivateChatPeer || PrivateRequestList) {
        SendInbandNack(record, id, NACK_PRIVATE_BUSY);
        return;
    }
    HWND window = record->window;
    int yes = AskPrivRequest(MainWindow, id, record);
    if (!IsConnectionOf(record, window))
        return;
    if (!yes) {
        SendInbandNack(record, id, NACK_PRIVATE_DECLINED);
        return;
    }
    // While the dialog was up the user may have asked a peer of their own.
    if (PrivateChatPeer) {
        SendInbandNack(record, id, NACK_PRIVATE_BUSY);
        return;
    }
    if (!SendInbandPort(record, id, 0))
        return; // the peer never hears the yes: no private chat begins
    PrivateChatPeer = record;
    PrivateChatId = id;
    PrivateChatState = PRIVATE_ACTIVE;
    ShowPrivateButtons();
}

void HandlePrivEnd(const uint8_t *data, uint32_t length, ConnectionRecord *record)
{
    bool end;
    uint32_t id;
    if (!ParsePrivRecord(data, length, &end, &id) || !end)
        return;
    // The requester gave up while this copy's user was still being asked.
    EndRequestDialogs(record, id, false);
    if (record != PrivateChatPeer || id != PrivateChatId)
        return;
    char user[sizeof(record->user)], host[sizeof(record->host)];
    lstrcpynA(user, record->user, sizeof(user));
    lstrcpynA(host, record->host, sizeof(host));
    EndPrivateChat();
    ReportMessage(MainWindow, REPORT_BOX, MB_OK | MB_ICONSTOP, "Private chat ended by %s@%s.", user, host);
    StatusText("Private chat ended by %s@%s.", user, host);
}

BOOL HandlePrivReply(bool nack, uint32_t id, ConnectionRecord *record)
{
    if (PrivateChatState != PRIVATE_REQUESTED || id != PrivateChatId || record != PrivateChatPeer)
        return FALSE;
    if (!nack) {
        StatusText("Private connection accepted by %s@%s.", record->user, record->host);
        PrivateChatState = PRIVATE_ACTIVE;
        return TRUE;
    }
    StatusText("Private connection declined by %s@%s", record->user, record->host);
    EndPrivateChat();
    return TRUE;
}

int AskPrivRequest(HWND mainWindow, uint32_t id, ConnectionRecord *record)
{
    PlayAlertSound(0);
    PendingDialog *entry = AddPendingDialog(&PrivateRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS, record,
                                            INVALID_SOCKET);
    if (!entry)
        return 0;
    AskedId = id;
    INT_PTR answer = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_PRIVATE_REQUEST), mainWindow,
                                     PrivReqDlgProc, (LPARAM)entry);
    RemovePendingDialog(&PrivateRequestList, &entry);
    return answer == 1 ? 1 : 0;
}

static BOOL PrivReqOnInit(HWND dialog, PendingDialog *entry)
{
    entry->dialog = dialog;
    const ConnectionRecord *record = (const ConnectionRecord *)entry->request;
    char requester[sizeof(record->user) + sizeof(record->host) + 1];
    wsprintfA(requester, "%s@%s", record->user, record->host);
    SetDlgItemTextA(dialog, IDC_PRIVATE_REQUESTER, requester);
    return TRUE;
}

static void PrivReqOnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDOK:
        if (IsDlgButtonChecked(dialog, IDC_PRIVATE_YES) == BST_CHECKED)
            EndDialog(dialog, 1);
        else if (IsDlgButtonChecked(dialog, IDC_PRIVATE_NO) == BST_CHECKED)
            EndDialog(dialog, 0);
        break;
    case IDCANCEL:
        EndDialog(dialog, 0);
        break;
    }
}

INT_PTR CALLBACK PrivReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        return PrivReqOnInit(dialog, (PendingDialog *)lParam);
    case WM_COMMAND:
        PrivReqOnCommand(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void PrivateChatConnectionClosed(ConnectionRecord *record)
{
    EndRequestDialogs(record, 0, true);
    if (record == PrivateChatPeer)
        EndPrivateChat();
}
