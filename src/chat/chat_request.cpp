// The Chat Request dialog.
#include "chat/chat_request.h"

#include "base/alert.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/request_lists.h"
#include "chat/chat_port_res.h"
#include "chat/connection.h"
#include "chat/core/cmdport.h"

namespace {

void ChatReqOnInitDialog(HWND dialog, PendingDialog *entry)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)entry);
    // The tick and the main window end the dialog through its entry.
    entry->dialog = dialog;
    const TalkRequest *request = (const TalkRequest *)entry->request;
    SetDlgItemTextA(dialog, IDC_CHATREQ_ADDRESS, request->address);
    SetDlgItemTextA(dialog, IDC_CHATREQ_SUBJECT, request->subject);
    SetDlgItemTextA(dialog, IDC_CHATREQ_HANDLE, request->handle);
    // With a chat going on, a stray Enter must not let a stranger in.
    if (!ConnectionCount)
        CheckDlgButton(dialog, IDC_CHATREQ_YES, BST_CHECKED);
}

// OK with neither button checked does nothing, and the dialog stays open until the user chooses.
// Cancel, which Esc also sends, declines.
void ChatReqOnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDOK:
        if (IsDlgButtonChecked(dialog, IDC_CHATREQ_YES) == BST_CHECKED)
            EndDialog(dialog, 1);
        else if (IsDlgButtonChecked(dialog, IDC_CHATREQ_NO) == BST_CHECKED)
            EndDialog(dialog, 0);
        break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    default: break;
    }
}

} // namespace

INT_PTR CALLBACK ChatReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: ChatReqOnInitDialog(dialog, (PendingDialog *)lParam); return TRUE;
    case WM_COMMAND: ChatReqOnCommand(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

// The entry and the request are used by the dialog while it is up; both outlive it because
// DialogBoxParamA returns only after it has ended.
int AskChatRequest(HWND mainWindow, const TalkRequest *request, SOCKET *socket)
{
    // The entry holds its own copy of the socket, which others may change while the dialog runs.
    // It is copied back before the entry is removed.
    PendingDialog *entry =
        AddPendingDialog(&ChatRequestList, PENDING_CHAT, CHAT_REQUEST_TICKS, (void *)request, *socket);
    // Without an entry nothing could end the dialog from outside, so the request is declined
    // unasked and the socket left as it was.
    if (!entry)
        return 0;
    PlayAlertSound(1);
    INT_PTR answer = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CHAT_REQUEST), mainWindow, ChatReqDlgProc,
                                     (LPARAM)entry);
    *socket = entry->socket;
    RemovePendingDialog(&ChatRequestList, &entry);
    // A dialog that could not be created returns -1, which counts as a decline.
    return answer == 1 ? 1 : 0;
}
