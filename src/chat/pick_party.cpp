// The Pick a Party chooser.
#include "chat/pick_party.h"

#include <cstdio>
#include <cstring>

#include "base/base_res.h"
#include "base/globals.h"
#include "base/help.h"
#include "chat/chat_res.h"
#include "chat/connection.h"

namespace {

// The user's choice as the list item's data.  A position in the list would
// name whichever connection holds that place when the dialog returns, and
// connections come and go while the dialog is open.
struct PartyChoice {
    int offerAll;
    ConnectionRecord *chosen; // the item's record, PICK_PARTY_ALL, or none
    HWND window;              // the chosen record's window when it was listed
    // Each listed record's window: a record freed while the dialog is open
    // and a new one given the same block must not pass for the listed one.
    ConnectionRecord *listed[MaxConnections];
    HWND listedWindow[MaxConnections];
};

BOOL SelectOnInitDialog(HWND hwnd, PartyChoice *choice)
{
    SetWindowLongPtrA(hwnd, DWLP_USER, (LONG_PTR)choice);
    HWND list = GetDlgItem(hwnd, IDC_PARTY_LIST);
    if (choice->offerAll) {
        LRESULT n = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "All");
        SendMessageA(list, LB_SETITEMDATA, (WPARAM)n, (LPARAM)PICK_PARTY_ALL);
        SendMessageA(list, LB_SETCURSEL, (WPARAM)n, 0);
    }
    int count = 0;
    for (ConnectionRecord *c = ConnectionList; c && count < MaxConnections; c = c->next) {
        choice->listed[count] = c;
        choice->listedWindow[count++] = c->window;
        char text[sizeof(c->user) + sizeof(c->host) + 2];
        std::snprintf(text, sizeof(text), "%.*s@%.*s", (int)sizeof(c->user) - 1, c->user, (int)sizeof(c->host) - 1,
                      c->host);
        LRESULT n = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text);
        if (n >= 0)
            SendMessageA(list, LB_SETITEMDATA, (WPARAM)n, (LPARAM)c);
    }
    return TRUE;
}

void SelectOnOk(HWND hwnd)
{
    PartyChoice *choice = (PartyChoice *)GetWindowLongPtrA(hwnd, DWLP_USER);
    HWND list = GetDlgItem(hwnd, IDC_PARTY_LIST);
    LRESULT n = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (choice && n != LB_ERR) {
        choice->chosen = (ConnectionRecord *)SendMessageA(list, LB_GETITEMDATA, (WPARAM)n, 0);
        for (int i = 0; i < MaxConnections; i++)
            if (choice->listed[i] && choice->listed[i] == choice->chosen)
                choice->window = choice->listedWindow[i];
    }
    EndDialog(hwnd, choice && choice->chosen ? 1 : 0);
}

// The chosen record, when it is still linked and still the same window's.
ConnectionRecord *StillOpen(const PartyChoice &choice)
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c == choice.chosen && c->window == choice.window)
            return c;
    return nullptr;
}

} // namespace

INT_PTR CALLBACK SelectDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return SelectOnInitDialog(hwnd, (PartyChoice *)lParam);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: SelectOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_PARTY_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK)
                SelectOnOk(hwnd);
            return TRUE;
        case IDC_HELP_BUTTON: ShowHelp(hwnd, HELP_CONTEXT, IDD_PICK_PARTY); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

ConnectionRecord *PickParty(HWND owner, int offerAll)
{
    PartyChoice choice;
    std::memset(&choice, 0, sizeof(choice));
    choice.offerAll = offerAll;
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_PICK_PARTY), owner, SelectDlgProc, (LPARAM)&choice) != 1)
        return nullptr;
    if (choice.chosen == PICK_PARTY_ALL)
        return offerAll ? PICK_PARTY_ALL : nullptr;
    return StillOpen(choice);
}
