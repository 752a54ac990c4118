// The program's entry: single instance, class registration, start-up,
// the one message loop, and the teardown after it.
#include <winsock2.h>
#include <windows.h>

#include "base/base_res.h"
#include "base/core/placement.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/ctl3d.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/user.h"
#include "browser/browser.h"
#include "conference/conference.h"
#include "shell/classes.h"
#include "shell/shell_res.h"
#include "shell/statusbar.h"
#include "shell/subsystems.h"

namespace {

// The system's old queue-size call: still exported, no longer declared.
BOOL SetQueueSize(int size)
{
    typedef BOOL(WINAPI * SetMessageQueueFn)(int);
    SetMessageQueueFn fn =
        (SetMessageQueueFn)(void *)GetProcAddress(GetModuleHandleA("user32.dll"), "SetMessageQueue");
    return fn ? fn(size) : TRUE;
}

// Libraries loaded by name come only from the system directory and the
// program's own, never from the current directory or the PATH, where any
// user's files may lie.  The call exists from Windows 8 and on Windows 7
// with its loader update; elsewhere the loads by full path still hold.
void SafeLibrarySearch()
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    SetDefaultDllDirectoriesFn fn = (SetDefaultDllDirectoriesFn)(void *)GetProcAddress(
        GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    if (fn)
        fn(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}

// Brings an already running copy to the front; true when there was one.
bool ActivateRunningCopy()
{
    HWND running = FindWindowA(AppName, nullptr);
    if (!running)
        return false;
    if (IsIconic(running))
        ShowWindow(running, SW_RESTORE);
    HWND top = GetLastActivePopup(running);
    if (!top)
        top = running;
    SetForegroundWindow(top);
    BringWindowToTop(top);
    return true;
}

void ReleaseRecords()
{
    FreeGlobalMem(&Settings);
    FreeGlobalMem(&LocalUser);
}

void EndDdeHookAndControls()
{
    if (DdeInstance) {
        DdeUninitialize(DdeInstance);
        DdeInstance = 0;
    }
    if (HelpHookMsg && HelpHook) {
        UnhookWindowsHookEx(HelpHook);
        HelpHook = nullptr;
    }
    Ctl3dStop(AppInstance);
    FreeStatusBarResources();
}

BOOL InitInstance(HINSTANCE instance, const char *cmdLine, int show)
{
    Settings = (SettingsBlock *)AllocGlobalMem(sizeof(SettingsBlock));
    LocalUser = (UserRecord *)AllocGlobalMem(sizeof(UserRecord));
    if (!Settings || !LocalUser)
        return FALSE;

    // The version stamp of the main settings file: empty means the first
    // run of this version, which carries the older settings over.
    char iniFile[MAX_PATH];
    CopyText(iniFile, sizeof(iniFile), LoadResString(IDS_INIFILE));
    RecoverSettingsFile(iniFile);
    char version[10];
    GetPrivateProfileStringA("Mirvak", "Version", "", version, sizeof(version), iniFile);
    if (!version[0])
        UpgradeSettings();
    WritePrivateProfileStringA("Mirvak", "Version", kVersionText, iniFile);

    // Where the user left the main window.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = 340, cy = 240;
    char placement[25];
    GetPrivateProfileStringA("Mirvak", "WINDOW", "", placement, sizeof(placement), iniFile);
    if (placement[0]) {
        WindowPlacementText p;
        if (ParsePlacement(placement, &p)) {
            x = (int)p.left;
            y = (int)p.top;
            cx = (int)p.width;
            cy = (int)p.height;
        } else {
            WritePrivateProfileStringA("Mirvak", "WINDOW", "", iniFile);
        }
    }

    // "/L user@host" selects the local user; LoadSettings turns the address
    // into that user's settings file.
    Settings->IniPath[0] = 0;
    CommandLineUser(cmdLine, Settings->IniPath, sizeof(Settings->IniPath));

    // The main window's creation listens on the command port first, then
    // registers the other classes, loads the status bar's pictures and
    // starts the three-dimensional controls (MainOnCreate).
    HWND hwnd = CreateWindowExA(0, AppName, LoadResString(IDS_MAIN_TITLE), WS_OVERLAPPEDWINDOW, x, y, cx, cy,
                                nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return FALSE;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);

    HelpHookMsg = RegisterWindowMessageA(LoadResString(IDS_HELPHOOK_MESSAGE));
    if (HelpHookMsg)
        HelpHook = SetWindowsHookExA(WH_MSGFILTER, HelpMessageFilterHook, nullptr, GetCurrentThreadId());

    char address[260];
    CommandLineAddress(cmdLine, address, sizeof(address));
    if (address[0])
        PostCallAddress(hwnd, address);

    AutoStartConferences(hwnd);
    return TRUE;
}

int RunMessageLoop()
{
    MSG msg;
    for (;;) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT)
            return (int)msg.wParam;
        if (ModelessDialog && IsDialogMessageA(ModelessDialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show)
{
    SafeLibrarySearch();
    int size = 120;
    while (size >= 8 && !SetQueueSize(size))
        size--;
    if (size < 8)
        return 0;

    AppInstance = instance;
    ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
    AppName = (char *)AllocGlobalMem(APP_NAME_SIZE);
    if (!ResStringRing || !AppName) {
        FreeGlobalMem(&ResStringRing);
        FreeGlobalMem(&AppName);
        return 0;
    }
    CopyText(AppName, APP_NAME_SIZE, LoadResString(IDS_APPNAME));

    // One copy at a time: a second one hands over to the first and drops
    // its own command line.
    if (ActivateRunningCopy()) {
        FreeGlobalMem(&ResStringRing);
        FreeGlobalMem(&AppName);
        return 0;
    }

    if (!previous && !RegisterMainWindowClass(instance)) {
        FreeGlobalMem(&ResStringRing);
        FreeGlobalMem(&AppName);
        return 0;
    }
    // Before any connection can exist, each subsystem tells the chat code
    // which records, requests and events are its own.
    RegisterSubsystems();

    if (!InitInstance(instance, cmdLine, show)) {
        ReleaseRecords();
        EndDdeHookAndControls();
        FreeGlobalMem(&ResStringRing);
        FreeGlobalMem(&AppName);
        return 0;
    }

    int code = RunMessageLoop();

    EndDdeHookAndControls();
    ReleaseRecords();
    FreeGlobalMem(&ResStringRing);
    FreeGlobalMem(&AppName);
    return code;
}
