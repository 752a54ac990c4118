// The voice subsystem's dialogs: the Voice Request that asks the user to
// take a call, the line-speed notice and the Voice Configuration.
#include "base/alert.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/request_lists.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "voice/voice_internal.h"
#include "voice/voice_res.h"

namespace {

// Runs before the dialog shows. The entry was made before the window existed, so its dialog field
// is filled in here.
void RequestOnInit(HWND hwnd, PendingDialog *entry)
{
    SetWindowLongPtrA(hwnd, DWLP_USER, (LONG_PTR)entry);
    if (!entry)
        return;
    entry->dialog = hwnd;
    const ConnectionRecord *c = (const ConnectionRecord *)entry->request;
    char address[220];
    // The precisions bound the text: 49 + 1 + 149 characters and the terminator make 200 bytes,
    // which fits the 220. Without a connection the field shows just "@".
    wsprintfA(address, "%.49s@%.149s", c ? c->user : "", c ? c->host : "");
    SetDlgItemTextA(hwnd, IDC_VOICE_REQ_ADDRESS, address);
}

// With neither button checked the dialog stays open, so OK needs a definite answer.
void RequestOnOk(HWND hwnd)
{
    if (IsDlgButtonChecked(hwnd, IDC_VOICE_REQ_YES) == BST_CHECKED)
        EndDialog(hwnd, 1);
    else if (IsDlgButtonChecked(hwnd, IDC_VOICE_REQ_NO) == BST_CHECKED)
        EndDialog(hwnd, 0);
}

void SpeedOnOk(HWND hwnd)
{
    // Only a cleared box saves anything. ShowVoiceSpeedNotice has already set VoiceSpeedMsg to 2
    // by then.
    if (IsDlgButtonChecked(hwnd, IDC_VOICE_SPEED_SHOW) != BST_CHECKED)
        SaveVoiceSpeedMsg(MainWindow);
    EndDialog(hwnd, 1);
}

void ConfigOnInit(HWND hwnd)
{
    CheckRadioButton(hwnd, IDC_VOICE_HIGH, IDC_VOICE_LOW,
                     VoiceConfig == VOICE_CONFIG_HIGH ? IDC_VOICE_HIGH : IDC_VOICE_LOW);
    // The box is the inverse of bit 0: a set bit means half duplex.
    CheckDlgButton(hwnd, IDC_VOICE_FULL_DUPLEX, (VoiceDuplex & 1) ? BST_UNCHECKED : BST_CHECKED);
}

void ConfigOnOk(HWND hwnd)
{
    VoiceConfig = IsDlgButtonChecked(hwnd, IDC_VOICE_LOW) == BST_CHECKED ? VOICE_CONFIG_LOW : VOICE_CONFIG_HIGH;
    // Only bit 0 changes here. A VoiceDuplex of 3 becomes 2 when the box is checked, which
    // VoiceHalfDuplex still counts as half duplex.
    if (IsDlgButtonChecked(hwnd, IDC_VOICE_FULL_DUPLEX) == BST_CHECKED)
        VoiceDuplex &= ~1;
    else
        VoiceDuplex |= 1;
    EndDialog(hwnd, 1);
}

} // namespace

INT_PTR CALLBACK VoiceReqDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        RequestOnInit(hwnd, (PendingDialog *)lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: RequestOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK VoiceSpdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Starts checked, so a plain OK leaves the saved setting alone.
        CheckDlgButton(hwnd, IDC_VOICE_SPEED_SHOW, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: SpeedOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK VoiceConfigDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    // The help hook sees each message first, and one it handles goes no further.
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG:
        ConfigOnInit(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: ConfigOnOk(hwnd); return TRUE;
        case IDCANCEL: EndDialog(hwnd, 0); return TRUE;
        case IDC_VOICE_CONFIG_HELP: ShowHelp(hwnd, HELP_CONTEXT, HELP_VOICE_CONFIG); return TRUE;
        // The notes under the two choices split them into separate groups
        // for the dialog manager: the pair is kept exclusive here.
        case IDC_VOICE_HIGH:
        case IDC_VOICE_LOW: CheckRadioButton(hwnd, IDC_VOICE_HIGH, IDC_VOICE_LOW, LOWORD(wParam)); return TRUE;
        }
        break;
    }
    return FALSE;
}

// Returns 1 only for a Yes; No, Cancel, a vanished connection or a failed step all give 0.
int AskVoiceRequest(HWND owner, ConnectionRecord *connection)
{
    PlayAlertSound(0);
    if (VoiceSpeedMsg != 2)
        ShowVoiceSpeedNotice(owner);
    // The notice is modal and dispatches messages while it is up, so the connection may be gone by
    // now. The pointer is checked against the list before anything reads through it.
    if (!IsConnectionListed(connection))
        return 0;
    PendingDialog *entry = AddPendingDialog(&VoiceRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS, connection,
                                            INVALID_SOCKET);
    if (!entry)
        return 0;
    INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VOICE_REQUEST), owner, VoiceReqDlgProc,
                                     (LPARAM)entry);
    // The dialog holds a pointer to the entry, so the entry is removed only once the dialog has
    // closed.
    RemovePendingDialog(&VoiceRequestList, &entry);
    // DialogBoxParamA gives -1 when it cannot open the dialog, which counts as a refusal.
    return result == 1 ? 1 : 0;
}

void ShowVoiceSpeedNotice(HWND owner)
{
    // Set before the modal box opens, so that a request arriving while it is up does not open a
    // second notice.
    VoiceSpeedMsg = 2;
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VOICE_SPEED), owner, VoiceSpdDlgProc, 0);
}

void DoVoiceConfigDialog(HWND owner)
{
    if (VoiceCall && VoiceCall->capturing) {
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONHAND | MB_OK,
                      "Cannot configure voice compression while speaking.");
        return;
    }
    // ConfigOnOk has already changed the globals when 1 comes back; Cancel (0) and a failed dialog
    // (-1) save nothing.
    if (DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_VOICE_CONFIG), owner, VoiceConfigDlgProc, 0) == 1)
        SaveSettings(MainWindow);
}
