// A peer's answering-machine message, shown when the peer's answer record
// arrives.
#include "chat/remote_answer.h"

#include <cstdio>
#include <cstring>

#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "chat/chat_stream_res.h"
#include "chat/connection.h"

namespace {

const int kAnswerCap = 256;      // AnswerMessage
const int kPeerAddressCap = 200; // the peer's address

// Filled on the stack of ShowRemoteAnswerMsg and lent to the dialog by pointer, which holds
// because the modal call returns only after the dialog has ended.
struct RemoteAnswer {
    char from[kPeerAddressCap];
    char message[kAnswerCap];
};

BOOL RmtAnswerOnInitDialog(HWND hwnd, const RemoteAnswer *answer)
{
    SetDlgItemTextA(hwnd, IDC_REMOTE_ANSWER_FROM, answer->from);
    SetDlgItemTextA(hwnd, IDC_REMOTE_ANSWER_TEXT, answer->message);
    // TRUE lets the dialog manager give the focus to its default control.
    return TRUE;
}

} // namespace

INT_PTR CALLBACK RmtAnswerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The help hook sees each message first; one it handles never reaches the switch.
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return RmtAnswerOnInitDialog(hwnd, (const RemoteAnswer *)lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hwnd, 1);
            return TRUE;
        }
        switch (LOWORD(wParam)) {
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_HELP_BUTTON: ShowHelp(hwnd, HELP_CONTEXT, IDD_REMOTE_ANSWER); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

int ShowRemoteAnswerMsg(HWND owner, const char *message, const ConnectionRecord *peer)
{
    RemoteAnswer answer;
    // With no peer, the zeroed sender field stays an empty string.
    std::memset(&answer, 0, sizeof(answer));
    if (peer) {
        char user[sizeof(peer->user)], host[sizeof(peer->host)];
        CopyText(user, sizeof(user), peer->user);
        CopyText(host, sizeof(host), peer->host);
        // A longer user and host pair is cut to 199 characters plus the terminator.
        std::snprintf(answer.from, sizeof(answer.from), "%s@%s", user, host);
    }
    CopyText(answer.message, sizeof(answer.message), message);
    // DialogBoxParamA gives back the EndDialog value, or -1 or 0 when no dialog could be made;
    // comparing with 1 turns such a failure into the Cancel result.
    return DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_REMOTE_ANSWER), owner, RmtAnswerDlgProc,
                           (LPARAM)&answer) == 1
               ? 1
               : 0;
}
