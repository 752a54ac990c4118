/*
 * Checks the main window's menu, its handling of connect requests and waiting callers, its layout
 * and its help messages. The tests mostly call the handlers directly instead of running a message
 * loop, and read the outcome from menu states, posted messages, child windows and the program's
 * globals. The fixture points the install directory at an empty temporary one, so log and help
 * files are missing unless a test creates them. Globals that a test points at its own windows must
 * be cleared again before it ends. The last test uses no fixture and only looks at the fonts of
 * the system.
 */
#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "browser/browser.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "dialog_driver.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"
#include "shell/tick.h"
#include "shell_records.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class MainWindowParts : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        installDir = std::string(temp) + "mirvak-menu-test-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(installDir.c_str(), nullptr);
        CopyText(Settings->InstallDir, sizeof(Settings->InstallDir), installDir.c_str());
    }
    void TearDown() override
    {
        // Each call has to take the head off the list, or this loop would not end.
        while (PendingRequestList)
            FreePendingRequest(PendingRequestList, 1, 1);
        HardCloseSocketVar(&CommandSocket);
        DeleteFileA((installDir + "\\MIRVAK.LOG").c_str());
        // RemoveDirectoryA only removes an empty directory, so the log that a test may have made
        // is deleted first.
        RemoveDirectoryA(installDir.c_str());
        FreeGlobalMem(&AnswerMessage);
        ShellRecords::TearDown();
    }

    // Kept apart from Settings->InstallDir, because a test may overwrite the setting and TearDown
    // must still find the directory it has to remove.
    std::string installDir;
};

bool Grayed(HMENU menu, UINT id)
{
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    // For an unknown id GetMenuState returns -1, which has every bit set and would pass for
    // grayed. This check tells a missing item from a gray one.
    EXPECT_NE((UINT)-1, state) << "no menu item " << id;
    return (state & MF_GRAYED) != 0;
}

bool Checked(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST_F(MainWindowParts, MenuHoldsEveryCommandAndStartsWithTheIdleItemsGrayed)
{
    HMENU menu = LoadMenuA(AppInstance, "MIRVAK");
    ASSERT_NE(nullptr, menu);
    const UINT commands[] = {1,  2,  13, 21, 22, 23, 24, 25, 26, 29, 31, 32, 33, 34, 36, 37, 38,
                             39, 41, 42, 61, 62, 63, 64, 66, 67, 71, 81, 91, 92, 93, 94, 95, 96,
                             97, 98, 99, 508, 701};
    for (UINT id : commands)
        EXPECT_NE((UINT)-1, GetMenuState(menu, id, MF_BYCOMMAND)) << id;
    // These states come from the menu resource alone, as no handler has run on this menu yet.
    for (UINT id : {IDM_SEND, IDM_DISCONNECT, IDM_PRIVATE_CHAT, IDM_LAUNCH_CRUISE, IDM_STOP_CRUISE})
        EXPECT_TRUE(Grayed(menu, id)) << id;
    EXPECT_FALSE(Grayed(menu, IDM_CONNECT));
    const char *const titles[] = {"&File", "&Edit", "&Setup", "&Connect", "&Utilities", "&Macros", "&Window",
                                  "&Help"};
    // Number and order both matter, since code that picks a pop-up by position would otherwise
    // reach the wrong one.
    ASSERT_EQ(8, GetMenuItemCount(menu));
    for (int i = 0; i < 8; i++) {
        char text[32];
        GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(titles[i], text);
    }
    // The menu was never attached to a window, so nothing else would destroy it.
    DestroyMenu(menu);
}

TEST_F(MainWindowParts, InitMenuWithNoConnectionFollowsTheRules)
{
    HMENU menu = LoadMenuA(AppInstance, "MIRVAK");
    ASSERT_NE(nullptr, menu);
    // The graying expected below holds only without connections, so the test stops here if one is
    // left over.
    ASSERT_EQ(0, ConnectionCount);
    // Everything enabled first, so that the handler is what grays.
    for (UINT id : {1u, 21u, 22u, 23u, 24u, 25u, 26u, 61u, 62u, 63u, 91u})
        EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
    MainOnInitMenu(window, menu);
    EXPECT_FALSE(Grayed(menu, IDM_CONNECT));
    for (UINT id : {IDM_DISCONNECT, IDM_SEND, IDM_LAUNCH_CRUISE, IDM_STOP_CRUISE, IDM_VOICE_CHAT,
                    IDM_ADD_CONNECTIONS, IDM_PRIVATE_CHAT})
        EXPECT_TRUE(Grayed(menu, id)) << id;
    EXPECT_FALSE(Checked(menu, IDM_PRIVATE_CHAT));
    // No log file yet, no answering-machine buffer.
    EXPECT_TRUE(Grayed(menu, IDM_VIEW_LOG));
    // The answering-machine items depend on AnswerMessage being allocated, not on AnswerMachineOn.
    // Both are gray here and IDM_ANSWER_MACHINE is enabled below, once there is a buffer.
    EXPECT_TRUE(Grayed(menu, IDM_ANSWER_MACHINE));
    EXPECT_TRUE(Grayed(menu, IDM_ANSWER_MESSAGE));

    // An empty file is enough, because only its presence enables the item.
    FILE *log = std::fopen((installDir + "\\MIRVAK.LOG").c_str(), "wb");
    ASSERT_NE(nullptr, log);
    std::fclose(log);
    AnswerMessage = (char *)AllocGlobalMem(256);
    AnswerMachineOn = 1;
    AlwaysOnTop = 1;
    // The same menu is passed again, so the handler must also undo the graying of its first run
    // and not just add to it.
    MainOnInitMenu(window, menu);
    EXPECT_FALSE(Grayed(menu, IDM_VIEW_LOG));
    EXPECT_FALSE(Grayed(menu, IDM_ANSWER_MACHINE));
    EXPECT_TRUE(Checked(menu, IDM_ANSWER_MACHINE));
    EXPECT_TRUE(Checked(menu, IDM_ALWAYS_ON_TOP));
    AnswerMachineOn = 0;
    AlwaysOnTop = 0;
    // The third run shows that check marks are taken away again when the flags are off.
    MainOnInitMenu(window, menu);
    EXPECT_FALSE(Checked(menu, IDM_ANSWER_MACHINE));
    EXPECT_FALSE(Checked(menu, IDM_ALWAYS_ON_TOP));
    DestroyMenu(menu);
}

TEST_F(MainWindowParts, CallAddressReachesTheMainWindowAsAConnectRequest)
{
    // 304 characters, of which 199 arrive: "bob@" and 195 times the h.
    std::string longAddress = "bob@" + std::string(300, 'h');
    PostCallAddress(window, "bob@far.host");
    PostCallAddress(window, longAddress.c_str());
    for (const std::string &want : {std::string("bob@far.host"), longAddress.substr(0, 199)}) {
        MSG msg;
        // Asks for this one message only, so others waiting for the window do not get in the way.
        // Posted messages come out in the order they went in, which is why the short address is
        // expected first.
        ASSERT_TRUE(PeekMessageA(&msg, window, UM_CONNECTREQUEST, UM_CONNECTREQUEST, PM_REMOVE));
        EXPECT_EQ(0u, msg.wParam);
        // The message hands over ownership: whoever takes it out of the queue must free both the
        // request and its address.
        ConnectRequest *request = (ConnectRequest *)msg.lParam;
        ASSERT_NE(nullptr, request);
        ASSERT_NE(nullptr, request->address);
        EXPECT_EQ(want, request->address);
        EXPECT_EQ(nullptr, request->subject);
        EXPECT_EQ(0u, request->direct);
        EXPECT_EQ(0u, request->join);
        // The address goes first, since it can only be reached through the request.
        FreeGlobalMem(&request->address);
        FreeGlobalMem(&request);
    }
}

// A listening command socket on a loopback port of its own.
SOCKET ListenOnLoopback(u_short *port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one and tests do not collide over a
    // fixed number. getsockname below reads which one it was.
    if (bind(s, (sockaddr *)&a, sizeof(a)) || listen(s, 64)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    int len = sizeof(a);
    getsockname(s, (sockaddr *)&a, &len);
    *port = a.sin_port;
    return s;
}

SOCKET ConnectTo(u_short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is already in network byte order, just as ListenOnLoopback stored it, so there is
    // no htons here.
    a.sin_port = port;
    // Succeeds as soon as the system has queued the connection on the listener, before the program
    // accepts it. One thread can therefore play both ends.
    if (connect(s, (sockaddr *)&a, sizeof(a))) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

int PendingCount()
{
    int n = 0;
    for (PendingRequest *e = PendingRequestList; e; e = e->next)
        n++;
    return n;
}

TEST_F(MainWindowParts, AcceptedCallersWaitInACappedListAndLeaveWhenTheyHangUp)
{
    u_short port = 0;
    CommandSocket = ListenOnLoopback(&port);
    ASSERT_NE(INVALID_SOCKET, CommandSocket);
    std::vector<SOCKET> callers;
    // Three callers more than the list may hold. Their connects succeed as well, so the cap has to
    // come from the handler.
    for (int i = 0; i < kMaxPendingRequests + 3; i++) {
        callers.push_back(ConnectTo(port));
        ASSERT_NE(INVALID_SOCKET, callers.back());
        // The notification is delivered by hand, so the handler runs at a known moment and once
        // for each caller.
        MainOnSocketEvent(window, CommandSocket, 0, FD_ACCEPT);
    }
    EXPECT_EQ(kMaxPendingRequests, PendingCount());

    // The first caller hangs up before its request is complete.
    PendingRequest *first = PendingRequestList;
    SOCKET held = first->socket;
    closesocket(callers[0]);
    callers[0] = INVALID_SOCKET;
    // Gives the hang-up time to reach the accepted end before the handler looks at it.
    Sleep(50);
    MainOnSocketEvent(window, held, 0, FD_CLOSE);
    EXPECT_EQ(kMaxPendingRequests - 1, PendingCount());
    EXPECT_EQ(nullptr, FindPendingRequest(held));

    // A late notification about a socket the window no longer holds is
    // ignored rather than closing whatever now has that handle.
    SOCKET stranger = socket(AF_INET, SOCK_STREAM, 0);
    MainOnSocketEvent(window, stranger, 0, FD_CLOSE);
    int type = 0, len = sizeof(type);
    // Succeeds only if the handle is still open, which proves that the handler did not close a
    // socket missing from its list.
    EXPECT_EQ(0, getsockopt(stranger, SOL_SOCKET, SO_TYPE, (char *)&type, &len));
    closesocket(stranger);

    // An error on a pending caller frees it too: the second resets.
    SOCKET second = PendingRequestList->socket;
    // Lingering switched on with a time of 0 makes closesocket reset the connection instead of
    // ending it in order.
    linger abort = {1, 0};
    setsockopt(callers[1], SOL_SOCKET, SO_LINGER, (const char *)&abort, sizeof(abort));
    closesocket(callers[1]);
    callers[1] = INVALID_SOCKET;
    Sleep(50);
    // The error has to count more than the event: FD_READ with a failure must free the entry, not
    // read a request.
    MainOnSocketEvent(window, second, WSAECONNRESET, FD_READ);
    EXPECT_EQ(nullptr, FindPendingRequest(second));
    // Callers closed above were set to INVALID_SOCKET, so no handle is closed twice.
    for (SOCKET s : callers)
        if (s != INVALID_SOCKET)
            closesocket(s);
}

TEST_F(MainWindowParts, LayoutPlacesTheBarsAndTheLocalPane)
{
    // The bars keep the heights they are created with, 28 here and 22 for the status bar, while
    // the layout sets their widths. The local pane starts at zero size and gets whatever is left
    // between them.
    HWND toolbar = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 28, window, (HMENU)ID_MAIN_TOOLBAR, AppInstance,
                                 nullptr);
    HWND local = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 0, 0, window, (HMENU)ID_LOCAL_PANE, AppInstance, nullptr);
    HWND status = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 22, window, (HMENU)ID_STATUS_BAR, AppInstance,
                                nullptr);
    HWND other = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 5, 5, window, (HMENU)555, AppInstance, nullptr);
    MainToolbar = toolbar;
    StatusWindow = status;
    // The second size shows that the layout follows a change instead of being right only the first
    // time.
    for (SIZE size : {SIZE{400, 300}, SIZE{640, 480}}) {
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        LayoutMainWindow(window);
        RECT client;
        // The window's frame takes part of the size set above, so the expected edges come from the
        // real client area.
        GetClientRect(window, &client);
        auto rectOf = [&](HWND child) {
            RECT r;
            GetWindowRect(child, &r);
            // GetWindowRect gives screen coordinates; both corners are turned into those of the
            // parent, which the layout works in.
            MapWindowPoints(nullptr, window, (POINT *)&r, 2);
            return r;
        };
        RECT t = rectOf(toolbar), l = rectOf(local), s = rectOf(status);
        EXPECT_EQ(0, t.left);
        EXPECT_EQ(0, t.top);
        EXPECT_EQ(client.right, t.right);
        EXPECT_EQ(28, t.bottom);
        EXPECT_EQ(28, l.top);
        EXPECT_EQ(client.right, l.right);
        EXPECT_EQ(client.bottom - 22, l.bottom); // no chats: the local pane takes the area
        EXPECT_EQ(client.bottom - 22, s.top);
        EXPECT_EQ(client.bottom, s.bottom);
        EXPECT_TRUE(GetWindowLongA(local, GWL_STYLE) & WS_VISIBLE);
    }
    // The layout also shows a child it has no place for, although it was created hidden.
    EXPECT_TRUE(GetWindowLongA(other, GWL_STYLE) & WS_VISIBLE);
    MainToolbar = nullptr;
    StatusWindow = nullptr;
}

std::string LastStatusText;

LRESULT CALLBACK RecordingStatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_STATUSTEXT) {
        // Copied while the message is handled, because the sender's buffer need not outlive it.
        LastStatusText = (const char *)lParam;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A status bar under the window that keeps the last text it was given.
void MakeRecordingStatusBar(HWND window)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingStatusWndProc;
    wc.hInstance = AppInstance;
    wc.lpszClassName = "MainPartsStatus";
    // More than one test calls this. A second registration fails, but the class from the first is
    // still there, so the window is created all the same.
    RegisterClassA(&wc);
    StatusWindow = CreateWindowA("MainPartsStatus", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, AppInstance, nullptr);
    LastStatusText.clear();
}

TEST_F(MainWindowParts, HelpWithoutItsFileSaysSoOnTheStatusLine)
{
    MakeRecordingStatusBar(window);
    EXPECT_FALSE(ShowHelp(window, HELP_CONTENTS, 0));
    EXPECT_EQ("Help is not installed (" + installDir + "\\MIRVAK.HLP not found).", LastStatusText);

    // F1 on a menu item takes the same path.
    HelpHookMsg = RegisterWindowMessageA("HelpHookMessage");
    ASSERT_NE(0u, HelpHookMsg);
    LastStatusText.clear();
    // Two steps: the selection message tells the window which item is meant, and the hook message
    // then asks for help on it. Without the first, the second would have no item to explain.
    WndProc(window, WM_MENUSELECT, MAKEWPARAM(IDM_FONT, MF_STRING), 0);
    WndProc(window, HelpHookMsg, 2, 0);
    EXPECT_NE(std::string::npos, LastStatusText.find("MIRVAK.HLP"));
    // ... but not for a pop-up.
    LastStatusText.clear();
    WndProc(window, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 0);
    WndProc(window, HelpHookMsg, 2, 0);
    EXPECT_EQ("", LastStatusText);
    // Cleared again, so that the window procedure does not answer to this message in later tests.
    HelpHookMsg = 0;
    DestroyWindow(StatusWindow);
    StatusWindow = nullptr;
}

// A file of the install directory that no whole path names is never
// opened under the name its cut path would give another file: nothing
// starts, and the user is told why.
TEST_F(MainWindowParts, AnInstallFileThatNoWholePathNamesStartsNothing)
{
    // The directory fits; with "\\MIRVAK.LOG" behind it the path does not.
    CopyText(Settings->InstallDir, sizeof(Settings->InstallDir), ("C:\\" + std::string(250, 'd')).c_str());
    const char *const tail = " cannot be opened: the install directory is not set or its path is too long.";
    struct Case {
        UINT command;
        const char *file;
    } cases[] = {{IDM_VIEW_LOG, "MIRVAK.LOG"}, {IDM_USERS_GUIDE, "MIRVAK.WRI"}};
    // The directory has 253 characters, and a backslash with either file name adds 11. That makes
    // 264, which is more than MAX_PATH, 260, allows.
    for (const Case &c : cases) {
        std::string box;
        // Set up before the command is sent, because the message box keeps WndProc from returning
        // until somebody presses OK.
        DialogDriver driver({[&](HWND d) {
            box = DialogDriver::BoxText(d);
            DialogDriver::Press(d, IDOK);
            return true;
        }});
        WndProc(window, WM_COMMAND, c.command, 0);
        EXPECT_TRUE(driver.finished()) << c.file;
        EXPECT_EQ(c.file + std::string(tail), box);
    }
    // Help says so on the status line, as it does for a missing file.
    MakeRecordingStatusBar(window);
    EXPECT_FALSE(ShowHelp(window, HELP_CONTENTS, 0));
    EXPECT_EQ("MIRVAK.HLP" + std::string(tail), LastStatusText);
    DestroyWindow(StatusWindow);
    StatusWindow = nullptr;
}

} // namespace

// The system draws the caption buttons of every window with the Marlett
// font's glyphs; without it they show the letters "0 1 r".  The prefixes
// the program runs in must have it.
TEST(CaptionButtons, TheMarlettFontIsInstalled)
{
    HDC dc = GetDC(nullptr);
    ASSERT_NE(nullptr, dc);
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Marlett");
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = "";
    // CreateFontA succeeds even for a font that is not installed, and the system then selects a
    // substitute. Only the face name read back from the device context tells which font is really
    // in use.
    GetTextFaceA(dc, sizeof(face), face);
    // A font must not be deleted while it is selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    EXPECT_STREQ("Marlett", face);
}
