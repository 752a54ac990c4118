// The main window's toolbar: its buttons, and the palette that colours the
// local pane and tells the peers and conferences.
#include "shell/main_toolbar.h"

#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/colors.h"
#include "base/globals.h"
#include "base/toolbar.h"
#include "chat/connection.h"
#include "chat/connection_state.h"
#include "chat/typing.h"
#include "conference/conference.h"

namespace {

const uint8_t kOn = BUTTON_ENABLED;
const uint8_t kOff = 0;

// The buttons in their order on the bar. Disconnect, send, cruise and voice start disabled, the
// same commands ComputeMenuStates grays while there is no connection. The two with BUTTON_CHECK
// belong to commands that switch something on and off.
const TbButton kMainButtons[] = {
    TbMakeButton(1, IDM_CONNECT, IDS_TIP_CONNECT, kOn),
    TbMakeSeparator(),
    TbMakeButton(2, IDM_DISCONNECT, IDS_TIP_HANG_UP, kOff),
    TbMakeSeparator(),
    TbMakeButton(5, IDM_CONFERENCE_MODE, IDS_TIP_CONFERENCE, kOn),
    TbMakeSeparator(),
    TbMakeButton(0, IDM_SEND, IDS_TIP_SEND_FILE, kOff),
    TbMakeSeparator(),
    TbMakeButton(3, IDM_LAUNCH_CRUISE, IDS_TIP_WEB_CRUISE, kOff, BUTTON_CHECK),
    TbMakeSeparator(),
    TbMakeButton(4, IDM_VOICE_CHAT, IDS_TIP_VOICE, kOff, BUTTON_CHECK),
    TbMakeSeparator(),
    TbMakeButton(7, IDM_CLEAR, IDS_TIP_CLEAR, kOn),
    TbMakeSeparator(),
    TbMakeButton(6, IDM_SOUND_BUTTON, IDS_TIP_SOUND, kOn),
    TbMakeSeparator(),
    TbMakeButton(8, IDM_DRAW, IDS_TIP_WHITESLATE, kOn),
    TbMakeSeparator(),
    TbMakeButton(9, IDM_WHITE_PAGES, IDS_TIP_WHITEPAGES, kOn),
};

// The toolbar calls this when a colour is picked. One byte holds both the text and the background
// colour, so the new value is built from the old one and the other half is kept. Conferences are
// told only of a text colour change.
void PickLocalColor(int index, bool text)
{
    uint8_t old = GetLocalPaneColor();
    uint8_t colour = text ? WithTextColor(old, index) : WithBackColor(old, index);
    SetLocalPaneColor(colour);
    SendColor(colour, nullptr);
    if (text)
        SendColorToConferences(colour);
}

uint8_t LocalColor()
{
    return GetLocalPaneColor();
}

} // namespace

BOOL CreateMainToolbar(HWND mainWindow)
{
    TbParams params;
    // Fields not set below stay zero.
    ZeroMemory(&params, sizeof(params));
    params.metrics = {32, 29, 32, 29, 29, 4, 4};
    params.colorPicked = PickLocalColor;
    params.sampleColor = LocalColor;
    MainToolbar = CreateToolbar(mainWindow, WS_VISIBLE, IDC_TOOLBAR, 10, AppInstance, IDB_MAIN_TOOLBAR,
                                kMainButtons, sizeof(kMainButtons) / sizeof(kMainButtons[0]), &params);
    // Made even when the toolbar failed; the result reports the toolbar alone.
    CreateMainToolTip(mainWindow);
    return MainToolbar != nullptr;
}
