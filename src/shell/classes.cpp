// Registration of every window class of the program at start-up.  Each
// window procedure and class registration function is declared by the
// subsystem that owns it; only the shell, which registers them all,
// includes every one of those headers.
#include "shell/classes.h"

#include "base/base_res.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/toolbar.h"
#include "chat/remote_wnd.h"
#include "chat/text_pane.h"
#include "chat/typing.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "directory/global_reg.h"
#include "directory/profile.h"
#include "media/sounds.h"
#include "media/speech_control.h"
#include "media/speech_xygraph.h"
#include "transfer/transfer.h"
#include "voice/voice.h"
#include "whiteboard/whiteboard.h"

namespace {

struct MainClass {
    const char *name; // nullptr: the main window's class, AppName
    WNDPROC proc;
    UINT style;
    int windowLongs; // pointer-sized window longs
    int icon;        // 0 none, -1 the standard application icon, else a resource
    int background;  // a system colour index + 1, or -1 for white
    const char *menu;
};

const UINT kRedraw = CS_HREDRAW | CS_VREDRAW;

// The main window's class: the only one registered before the command port
// listens.
const MainClass kMainWindowClass = {nullptr, WndProc, kRedraw, 0, IDI_MIRVAK, -1, nullptr};

// The classes start-up registers itself once the port listens, in this
// order; each subsystem's own registration function follows.
const MainClass kMainClasses[] = {
    {"MirvakLocal", LocalWndProc, kRedraw, 0, -1, -1, nullptr},
    {"MirvakRemote", RemoteWndProc, kRedraw, 1, -1, -1, nullptr},
    {"MirvakTransmit", TransmitWndProc, kRedraw, 0, -1, -1, nullptr},
    {"MirvakReceive", ReceiveWndProc, kRedraw, 0, -1, -1, nullptr},
    {"MirvakStatus", StatusWndProc, 0, 2, 0, COLOR_WINDOW + 1, nullptr},
    {"MirvakTool", ToolbarWndProc, CS_GLOBALCLASS | CS_DBLCLKS, 1, 0, COLOR_BTNFACE + 1, nullptr},
    {"MirvakVoice", VoiceWndProc, 0, 0, 0, -1, nullptr},
    {"MirvakRmtTxt", RmtTxtWndProc, kRedraw, 1, -1, -1, nullptr},
    {"MirvakPics", PicsWndProc, kRedraw, 4, -1, -1, "MIRVAKPICS"},
    {"MirvakPicsXmit", PicsXmitWndProc, kRedraw, 0, -1, -1, nullptr},
    {"MirvakPicsRecv", PicsRecvWndProc, kRedraw, 0, -1, -1, nullptr},
    {"MirvakConference", ConferenceWndProc, kRedraw, 1, IDI_MIRVAK, -1, nullptr},
    {"MirvakConfMod", ConfModWndProc, kRedraw, 1, -1, -1, nullptr},
    {"MirvakConfAud", ConfAudWndProc, kRedraw, 1, -1, -1, nullptr},
    {"MirvakRegister", RegisterWndProc, kRedraw, 1, -1, -1, nullptr},
    {"MirvakRegLcl", RegLclWndProc, kRedraw, 1, -1, -1, nullptr},
};

BOOL (*const kSubsystemRegistrations[])() = {
    RegisterSnapSoundClasses,     RegisterVoiceClasses,        RegisterFileXferClass,
    RegisterConfControllerClasses, RegisterWhiteSlateClasses,  RegisterCreditsScrollerClass,
    RegisterProfileClass,          RegisterMainToolTipClass,   RegisterSpeechHandlerClass,
    RegisterXyGraphClass,
};

// Registers one class of the table.  An icon loaded again is the one
// loaded first: the system keeps it for the module.
BOOL RegisterMainClass(HINSTANCE instance, const MainClass &c)
{
    HICON icon = nullptr;
    if (c.icon == -1)
        icon = LoadIcon(nullptr, IDI_APPLICATION);
    else if (c.icon > 0)
        icon = LoadIconA(instance, MAKEINTRESOURCEA(c.icon));
    HBRUSH background = c.background == -1 ? (HBRUSH)GetStockObject(WHITE_BRUSH) : (HBRUSH)(INT_PTR)c.background;
    // The main window's class and menu are both named AppName.
    const char *name = c.name ? c.name : AppName;
    const char *menu = c.name ? c.menu : AppName;
    return RegisterWindowClass(name, c.proc, c.style, c.windowLongs, icon, background, menu);
}

} // namespace

BOOL RegisterMainWindowClass(HINSTANCE instance)
{
    return RegisterMainClass(instance, kMainWindowClass);
}

BOOL RegisterOtherClasses(HINSTANCE instance)
{
    for (const MainClass &c : kMainClasses)
        if (!RegisterMainClass(instance, c))
            return FALSE;
    for (BOOL (*reg)() : kSubsystemRegistrations)
        if (!reg())
            return FALSE;
    return TRUE;
}
