/*
 * Finds the help file in the install directory and hands it to WinHelp, or reports it missing; the
 * hook passes its messages on.
 */
#include "app/help.h"

#include "app/app_res.h"
#include "app/core/settings_core.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "app/mainwnd.h"
#include "app/settings.h"

LRESULT CALLBACK HelpMessageFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    // placeholder: F1 in dialogs and menus comes with the settings dialogs
    return CallNextHookEx(HelpHook, code, wParam, lParam);
}

// The buffer must hold MAX_PATH bytes.
void GetHelpFilePath(char *path)
{
    JoinPath(path, MAX_PATH, Settings ? Settings->InstallDir : "", "MIRVAK.HLP");
}

BOOL ShowHelp(HWND owner, UINT command, DWORD context)
{
    char path[MAX_PATH];
    GetHelpFilePath(path);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, LoadResString(IDS_HELP_MISSING), path);
        return FALSE;
    }
    // The context number counts only for HELP_CONTEXT; other commands get 0.
    return WinHelpA(owner, path, command, command == HELP_CONTEXT ? context : 0);
}
