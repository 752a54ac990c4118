/*
 * Turns F1 into a private message and opens the help file. The hook sees the key inside a dialog's
 * or menu's own message loop and posts HelpHookMsg; a dialog procedure hands that to
 * PressHelpOnHook, which acts as if the Help button was clicked. ShowHelp then builds and checks
 * the path before it starts the viewer.
 */
#include "base/help.h"

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"

namespace {

const char kHelpFile[] = "MIRVAK.HLP";

bool IsF1Down(const MSG *m)
{
    return m && m->message == WM_KEYDOWN && m->wParam == VK_F1;
}

} // namespace

LRESULT CALLBACK HelpMessageFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG *m = (const MSG *)lParam;
    // HelpHookMsg is 0 when it was not registered, and posting 0 would be an empty WM_NULL; the
    // key then just passes on.
    if (HelpHookMsg && code == MSGF_DIALOGBOX && IsF1Down(m)) {
        // The key arrives at the control with the focus; its dialog is the
        // first window up the chain that is not a child.
        HWND target = m->hwnd;
        // The bound ends the climb after 64 windows, whatever the parent chain looks like.
        for (int depth = 0; target && depth < 64; depth++) {
            if (!(GetWindowLongPtrA(target, GWL_STYLE) & WS_CHILD))
                break;
            target = GetParent(target);
        }
        if (target) {
            PostMessageA(target, HelpHookMsg, (WPARAM)code, 0);
            return 1;
        }
    } else if (HelpHookMsg && code == MSGF_MENU && IsF1Down(m) && MainWindow) {
        // Unlike the dialog case this falls through to the next hook, so the menu still receives
        // the key.
        PostMessageA(MainWindow, HelpHookMsg, 2, 0);
    }
    return CallNextHookEx(HelpHook, code, wParam, lParam);
}

BOOL PressHelpOnHook(HWND dialog, UINT msg)
{
    if (!HelpHookMsg || msg != HelpHookMsg)
        return FALSE;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
    return TRUE;
}

bool GetHelpFilePath(char *path)
{
    return JoinPathWhole(path, MAX_PATH, Settings ? Settings->InstallDir : "", kHelpFile);
}

BOOL ShowHelp(HWND owner, UINT command, DWORD context)
{
    char path[MAX_PATH];
    // A cut path would hand the help viewer another file.
    if (!GetHelpFilePath(path)) {
        ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, LoadResString(IDS_INSTALL_PATH_LONG), kHelpFile);
        return FALSE;
    }
    DWORD attributes = GetFileAttributesA(path);
    // A directory of that name also has attributes, so existence alone is not enough.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, LoadResString(IDS_HELP_MISSING), path);
        return FALSE;
    }
    return WinHelpA(owner, path, command, command == HELP_CONTEXT ? context : 0);
}
