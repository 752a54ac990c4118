// The dialogs that start a conference and the Conference Options dialog.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "base/users.h"
#include "chat/connection.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/conference_ui_res.h"
#include "conference/core/conference_ui_core.h"

namespace {

// Runs four modal dialogs and turns the end code of each into the caller's next step. DWLP_USER
// carries a dialog's parameter from WM_INITDIALOG to its later commands: a constant RadioChoice
// for the two radio dialogs, the PeerAddress to fill for the server ID. Cancel ends with 0
// throughout and accepted results are positive, so the callers act on those alone. The options
// dialog has no parameter; its OK writes the global settings and passes changes on to the open
// conferences before EditConferenceOptions saves. The limits below count characters without the
// terminator, so a buffer needs one byte more.
const int kServerIdLimit = 199;
const int kPasswordLimit = 7;
const int kHandleLimit = 30;
const int kWelcomeLimit = 255;

// The buttons every conference dialog shares: Cancel ends with 0, Help and
// F1 open the dialog's help context.
BOOL CommonConfDialogCommand(HWND hwnd, int id, DWORD helpContext)
{
    switch (id) {
    case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
    case IDC_CONFUI_HELP: ShowHelp(hwnd, HELP_CONTEXT, helpContext); return TRUE;
    default: return FALSE;
    }
}

// A dialog of two radio buttons: OK ends with the value of the one set.
struct RadioChoice {
    int first, second;       // the buttons
    // The end codes of the dialog. They have to be above 0, because 0 is Cancel's and
    // ChooseConferenceMode goes on only with positive ones.
    int firstValue, secondValue;
    int preset;              // the button set at start
};

// Host gives CONF_HOST_UNMODERATED only for the moment: ChooseConferenceMode takes it as the sign
// to ask kServerChoice, whose answer replaces it. Join gives CONF_JOINED and needs no second
// question.
const RadioChoice kStartChoice = {IDC_CONFSTART_HOST, IDC_CONFSTART_JOIN, CONF_HOST_UNMODERATED, CONF_JOINED,
                                  IDC_CONFSTART_JOIN};
const RadioChoice kServerChoice = {IDC_CONFSERVER_MODERATED, IDC_CONFSERVER_UNMODERATED, CONF_HOST_MODERATED,
                                   CONF_HOST_UNMODERATED, IDC_CONFSERVER_MODERATED};

// Serves both radio dialogs; what differs between them comes in through lParam. The RadioChoice is
// kept by pointer, so it has to outlive the dialog, as the two constants do.
INT_PTR CALLBACK RadioChoiceDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        const RadioChoice *c = (const RadioChoice *)lParam;
        CheckRadioButton(hwnd, c->first, c->second, c->preset);
        return TRUE;
    }
    case WM_COMMAND: {
        // Null until WM_INITDIALOG has stored it; a command that comes earlier is left unhandled.
        const RadioChoice *c = (const RadioChoice *)GetWindowLongPtrA(hwnd, DWLP_USER);
        if (!c)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            if (IsDlgButtonChecked(hwnd, c->first) == BST_CHECKED)
                EndDialog(hwnd, c->firstValue);
            else if (IsDlgButtonChecked(hwnd, c->second) == BST_CHECKED)
                EndDialog(hwnd, c->secondValue);
            // With neither button set no EndDialog was called: OK is swallowed and the dialog
            // stays open.
            return TRUE;
        }
        return CommonConfDialogCommand(hwnd, LOWORD(wParam), HELP_CONF_START);
    }
    default: return FALSE;
    }
}

// ---- Conference Server ID -----------------------------------------------------------

void LoadIdentityIntoServerId(HWND hwnd, const char *address)
{
    char user[49], host[150];
    // Text that does not split into user and host leaves the password and handle fields as they
    // were.
    if (!confui::SplitServerId(address, user, sizeof(user), host, sizeof(host)))
        return;
    char file[MAX_PATH], password[8] = "", handle[31] = "";
    ConfIdentityIniPath(file, user, host);
    ReadPasswordSetting(file, password);
    // Ends the text whatever the reader left in the last byte, since SetDlgItemTextA reads up to a
    // zero.
    password[sizeof(password) - 1] = 0;
    ReadSettingText(file, "NAME_HANDLE", "", handle, (int)sizeof(handle));
    handle[sizeof(handle) - 1] = 0;
    SetDlgItemTextA(hwnd, IDC_CONFID_PASSWORD, password);
    SetDlgItemTextA(hwnd, IDC_CONFID_HANDLE, handle);
    // The edit field has its own copy by now, so the one on the stack is wiped.
    SecureZeroMemory(password, sizeof(password));
}

BOOL ServerIdOnInitDialog(HWND hwnd, LPARAM lParam)
{
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    HWND combo = GetDlgItem(hwnd, IDC_CONFID_ADDRESS);
    SendMessageA(combo, CB_LIMITTEXT, kServerIdLimit, 0);
    FillUserCombo(combo);
    SendDlgItemMessageA(hwnd, IDC_CONFID_PASSWORD, EM_LIMITTEXT, kPasswordLimit, 0);
    SendDlgItemMessageA(hwnd, IDC_CONFID_HANDLE, EM_LIMITTEXT, kHandleLimit, 0);
    if (LocalUser) {
        char address[200];
        std::snprintf(address, sizeof(address), "%s@%s", LocalUser->user, LocalUser->host);
        // The -1 searches the whole list. CB_SELECTSTRING matches by prefix, so the address is put
        // in as plain text only when no entry starts with it.
        if (SendMessageA(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)address) == CB_ERR)
            SetWindowTextA(combo, address);
        // Taken from LocalUser and not from the identity's file, unlike a later choice in the
        // list.
        SetDlgItemTextA(hwnd, IDC_CONFID_PASSWORD, LocalUser->password);
        SetDlgItemTextA(hwnd, IDC_CONFID_HANDLE, LocalUser->handle);
    }
    return TRUE;
}

void ServerIdOnSelection(HWND hwnd, HWND combo)
{
    // The list is asked and not the edit field, which may still show the old text while the choice
    // is being made.
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    // CB_GETLBTEXT copies without a size limit, so the entry is measured first: 199 characters and
    // the terminator just fill address, 200 are refused.
    if (length == CB_ERR || length > kServerIdLimit)
        return;
    char address[kServerIdLimit + 1];
    SendMessageA(combo, CB_GETLBTEXT, (WPARAM)index, (LPARAM)address);
    LoadIdentityIntoServerId(hwnd, address);
}

void ServerIdOnOk(HWND hwnd)
{
    PeerAddress *result = (PeerAddress *)GetWindowLongPtrA(hwnd, DWLP_USER);
    char text[kServerIdLimit + 1];
    GetDlgItemTextA(hwnd, IDC_CONFID_ADDRESS, text, sizeof(text));
    // Without an '@' there is no identity to host under: the dialog stays.
    if (!result || !confui::SplitServerId(text, result->user, sizeof(result->user), result->host,
                                          sizeof(result->host)))
        return;
    // GetDlgItemTextA cuts each text to its field. The end code 1 is the one AskConferenceServerId
    // accepts, so it is given only once the caller's block is filled.
    GetDlgItemTextA(hwnd, IDC_CONFID_PASSWORD, result->password, sizeof(result->password));
    GetDlgItemTextA(hwnd, IDC_CONFID_HANDLE, result->handle, sizeof(result->handle));
    EndDialog(hwnd, 1);
}

INT_PTR CALLBACK ServerIdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return ServerIdOnInitDialog(hwnd, lParam);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: ServerIdOnOk(hwnd); return TRUE;
        case IDC_CONFID_ADDRESS:
            // Only a choice from the list loads a stored identity; typing an address leaves the
            // password and handle alone.
            if (HIWORD(wParam) == CBN_SELENDOK)
                ServerIdOnSelection(hwnd, (HWND)lParam);
            return TRUE;
        default: return CommonConfDialogCommand(hwnd, LOWORD(wParam), HELP_CONF_SERVER_ID);
        }
    default: return FALSE;
    }
}

// ---- Conference Options -------------------------------------------------------------

void CheckIf(HWND hwnd, int id, bool on) { CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }

BOOL OptionsOnInitDialog(HWND hwnd)
{
    CheckIf(hwnd, IDC_CONFOPT_AUTO_ACCEPT, ConfAutoConnect == 1);
    CheckIf(hwnd, IDC_CONFOPT_FOLLOW, DisplayFollow == 1);
    CheckIf(hwnd, IDC_CONFOPT_COLORS, UseConfColors == 1);
    SendDlgItemMessageA(hwnd, IDC_CONFOPT_WELCOME, EM_LIMITTEXT, kWelcomeLimit, 0);
    SetDlgItemTextA(hwnd, IDC_CONFOPT_WELCOME, ConferenceMessage ? ConferenceMessage : "");
    // This option has no global variable here: it is read from and written to the settings file
    // directly, the current settings' own file or, without settings, the main one.
    const char *file = Settings ? Settings->IniPath : MainIniFile();
    CheckIf(hwnd, IDC_CONFOPT_ALL_AGES, ReadSettingNumber(file, "CONF_AGE", 0) == 1);
    CheckIf(hwnd, IDC_CONFOPT_AUTO_START, LocalUser && ConfAutoStartMarked(LocalUser->user, LocalUser->host));
    return TRUE;
}

void OptionsOnOk(HWND hwnd)
{
    ConfAutoConnect = Checked(hwnd, IDC_CONFOPT_AUTO_ACCEPT) ? 1 : 0;
    int follow = Checked(hwnd, IDC_CONFOPT_FOLLOW) ? 1 : 0;
    // Compared before the old value is overwritten, so that the loop below sends and redraws only
    // for a real change.
    bool followChanged = follow != DisplayFollow;
    DisplayFollow = follow;
    if (ConferenceMessage) {
        // ConferenceMessage must have room for 256 bytes. Without its block the typed text is
        // dropped.
        GetDlgItemTextA(hwnd, IDC_CONFOPT_WELCOME, ConferenceMessage, kWelcomeLimit + 1);
        ConferenceMessage[kWelcomeLimit] = 0;
    }
    int colours = Checked(hwnd, IDC_CONFOPT_COLORS) ? 1 : 0;
    bool coloursChanged = colours != UseConfColors;
    UseConfColors = colours;
    const char *file = Settings ? Settings->IniPath : MainIniFile();
    WriteSettingNumber(file, "CONF_AGE", Checked(hwnd, IDC_CONFOPT_ALL_AGES) ? 1 : 0);
    // The mark belongs to a user and host, so without a named local user there is nothing to set.
    if (LocalUser && LocalUser->user[0])
        SetConfAutoStart(LocalUser->user, LocalUser->host, Checked(hwnd, IDC_CONFOPT_AUTO_START) ? 1 : 0);
    // A changed follow switch goes to joined conferences only, a changed colour switch to the
    // windows of all of them.
    for (ConferenceRecord *c = ConferenceList; c; c = c->next) {
        if (followChanged && ConfIsJoined(c->mode))
            SendFollowFlag(c->window);
        // The panes draw from the switch on every paint: show the change now.
        if (coloursChanged)
            RedrawWindow(c->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    EndDialog(hwnd, 1);
}

INT_PTR CALLBACK ConfOptionsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return OptionsOnInitDialog(hwnd);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OptionsOnOk(hwnd);
            return TRUE;
        }
        return CommonConfDialogCommand(hwnd, LOWORD(wParam), HELP_CONF_OPTIONS);
    default: return FALSE;
    }
}

} // namespace

void ChooseConferenceMode(HWND owner)
{
    INT_PTR mode = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CONF_START), owner, RadioChoiceDlgProc,
                                   (LPARAM)&kStartChoice);
    if (mode == CONF_HOST_UNMODERATED)
        mode = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CONF_SERVER_START), owner, RadioChoiceDlgProc,
                               (LPARAM)&kServerChoice);
    // Posted, so the conference starts from the message loop after this function has returned. The
    // test keeps out Cancel's 0 and the -1 of a dialog that could not be made.
    if (mode > 0)
        PostMessageA(owner, UM_STARTCONFERENCE, (WPARAM)mode, 0);
}

// The caller owns the block it gets back. Null means no memory, a cancelled dialog or one that
// could not be opened.
PeerAddress *AskConferenceServerId(HWND owner)
{
    PeerAddress *address = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
    if (!address)
        return nullptr;
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CONF_SERVER_ID), owner, ServerIdDlgProc,
                        (LPARAM)address) != 1) {
        // The password is wiped while the block still exists. FreeGlobalMem takes the pointer's
        // address, and the return below hands on what it leaves there.
        SecureZeroMemory(address->password, sizeof(address->password));
        FreeGlobalMem(&address);
    }
    return address;
}

void EditConferenceOptions(HWND owner)
{
    // Cancel needs no undoing: the settings are first written in OptionsOnOk, which is also what
    // ends the dialog with 1.
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CONF_OPTIONS), owner, ConfOptionsDlgProc, 0) == 1)
        SaveSettings(owner);
}
