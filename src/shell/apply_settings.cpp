// Loading a user's settings and applying them to the open windows.
#include "shell/apply_settings.h"

#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "browser/dde_control.h"
#include "chat/connection.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "media/macros.h"
#include "shell/mainwnd.h"

void ApplyBufferSizes(uint32_t localBytes, uint32_t remoteBytes)
{
    // Each setter compares the new size with the one the panes have, so the
    // globals must still hold the old sizes here.
    SetLocalBufferSize(localBytes);
    SetRemoteBufferSize(remoteBytes);
}

void LoadSettings(HWND hwnd)
{
    ResolveCurrentUserFile();
    const char *file = Settings->IniPath;

    RestoreWindowPlacement(hwnd);

    // A reload (the local pane exists): the new user's colour, a clean pane.
    if (LocalWindow) {
        SetLocalPaneColor((uint8_t)ClampSetting(ReadSettingKeyNumber(file, "LAST_COLORS"), 0, 255));
        if (MainToolbar)
            InvalidateRect(MainToolbar, nullptr, TRUE);
        ClearLocalPane();
        InvalidateRect(hwnd, nullptr, TRUE);
    }

    ReadUserSettings(file);
    ApplyChatFont(hwnd);
    ApplyBufferSizes(ReadBufferSetting(file, "LOCAL_ROWS"), ReadBufferSetting(file, "REMOTE_ROWS"));
    ReRegisterBrowser();
    SetAlwaysOnTop(hwnd, (int)ReadSettingKeyDigit(file, "ALWAYS_ONTOP"), 1);
    // The answering machine's icon.
    if (StatusWindow)
        InvalidateRect(StatusWindow, nullptr, TRUE);
    LoadMacros(hwnd);
}

void SwitchLocalUser(HWND hwnd, const char *address)
{
    if (!address || !address[0])
        return;
    // The pane's colour is written only when the pane goes, and the pane
    // stays: the old user would find the colour of an earlier session.
    SaveLocalPaneColor();
    CopyText(Settings->IniPath, sizeof(Settings->IniPath), address);
    LoadSettings(hwnd);
}

void SaveWindowPlacements(HWND hwnd)
{
    SaveMainWindowPlacement(hwnd);
    for (ConferenceRecord *c = ConferenceList; c; c = NextConference(c))
        SaveConferencePlacement(c);
}
