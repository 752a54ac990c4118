/*
 * Creates a real status bar inside a 400 by 120 parent and judges it by its window text, the
 * colours of single pixels and the commands its parent receives. SetUp loads the shared resources
 * before creating the bar, then computes the bar's layout into g, from which the tests aim their
 * clicks and pixel reads. The lights change with time, so those tests pump messages until the
 * expected colours appear. The tests change globals such as MainWindow and AnswerMachineOn, which
 * TearDown resets.
 */
#include "bars_fixture.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "shell/core/statusbar_core.h"
#include "shell/mainwnd.h"
#include "shell/statusbar.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace bars_test;

namespace {

class StatusBar : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterClasses();
        ASSERT_TRUE(LoadStatusBarResources());
        parent = CreateParent(400, 120);
        ASSERT_NE(nullptr, parent);
        MainWindow = parent;
        bar = CreateWindowA("MirvakStatus", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, (HMENU)150,
                            AppInstance, nullptr);
        ASSERT_NE(nullptr, bar);
        // Makes the bar take its place in the parent; the layout below needs the resulting width,
        // not the 10 pixels it was created with.
        SendMessageA(bar, WM_SIZE, 0, 0);
        UpdateWindow(bar);
        RECT rc;
        GetClientRect(bar, &rc);
        StatusLayout(rc.right, GetSystemMetrics(SM_CYBORDER), true, &g);
    }
    void TearDown() override
    {
        // Destroying the parent takes its child bars along, so none is left when the resources are
        // freed.
        DestroyWindow(parent);
        MainWindow = nullptr;
        AnswerMachineOn = 0;
        Pump();
        FreeStatusBarResources();
    }
    // Both functions read one pixel inside an arrow, at a fixed offset from the light's corner, so
    // moving the drawing means changing these numbers.
    COLORREF LeftArrow() { return PixelAt(bar, g.lightX + 9, g.lightY + 6); }
    COLORREF RightArrow() { return PixelAt(bar, g.lightX + 27, g.lightY + 3); }
    HWND parent = nullptr;
    HWND bar = nullptr;
    StatusGeometry g;
};

TEST_F(StatusBar, NoBarWithoutTheSharedResources)
{
    FreeStatusBarResources();
    HWND none = CreateWindowA("MirvakStatus", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, AppInstance, nullptr);
    EXPECT_EQ(nullptr, none);
    // Loads the resources again for the second bar and for TearDown, which frees them.
    ASSERT_TRUE(LoadStatusBarResources());
    HWND again = CreateWindowA("MirvakStatus", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, AppInstance, nullptr);
    EXPECT_NE(nullptr, again);
}

TEST_F(StatusBar, TextIsCutTo255CharactersAndKeptAsWindowText)
{
    std::string longText(400, 'x');
    ReportMessage(bar, REPORT_STATUS, 16, "%s", longText.c_str());
    char text[512];
    EXPECT_EQ(255, GetWindowTextA(bar, text, sizeof(text)));
    EXPECT_EQ(std::string(255, 'x'), text);
    SendMessageA(bar, UM_STATUSTEXT, 0, (LPARAM) "Chat connection closed.");
    GetWindowTextA(bar, text, sizeof(text));
    EXPECT_STREQ("Chat connection closed.", text);
    // A null text empties the line.
    SendMessageA(bar, UM_STATUSTEXT, 0, 0);
    EXPECT_EQ(0, GetWindowTextA(bar, text, sizeof(text)));
}

TEST_F(StatusBar, SitsAtTheBottomOfItsParentAcrossItsWidth)
{
    RECT rc;
    GetWindowRect(bar, &rc);
    // Treats the rectangle as two points and turns screen coordinates into the parent's.
    MapWindowPoints(HWND_DESKTOP, parent, (POINT *)&rc, 2);
    EXPECT_EQ(0, rc.left);
    EXPECT_EQ(120, rc.bottom);
    // The bar starts at 0 and is two borders wider than its parent: with borders of 1 pixel it is
    // 402 wide.
    EXPECT_EQ(400 + 2 * GetSystemMetrics(SM_CXBORDER), rc.right - rc.left);
    EXPECT_GT(rc.bottom - rc.top, 7 * GetSystemMetrics(SM_CYBORDER));
}

TEST_F(StatusBar, IconClickAsksTheMainWindowToSwitchTheAnsweringMachine)
{
    Click(bar, g.iconX + 12, g.iconY + 10, WM_LBUTTONDOWN, 0);
    Click(bar, g.textX + 5, g.textY + 2, WM_LBUTTONDOWN, 0);
    // Two clicks but a single command: the one on the text does nothing.
    EXPECT_EQ(std::vector<int>{25}, Commands());
    // A conference window's bar has no icon to click.
    MainWindow = nullptr;
    Click(bar, g.iconX + 1, g.iconY + 1, WM_LBUTTONDOWN, 0);
    // Still the one command from before, so the click without a main window added none.
    EXPECT_EQ(std::vector<int>{25}, Commands());
}

TEST_F(StatusBar, AnsweringMachineIconFollowsTheSwitch)
{
    const int x = g.iconX + 3, y = g.iconY + 4; // a reel of the tape
    AnswerMachineOn = 1;
    // Changing the variable does not repaint the bar by itself; it is marked here and painted at
    // once by UpdateWindow.
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(bar, x, y));
    AnswerMachineOn = 0;
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), PixelAt(bar, x, y));
}

TEST_F(StatusBar, SentAndReceivedInOnePeriodShowBothOnceThenIdle)
{
    const COLORREF lit = RGB(255, 255, 0), idle = GetSysColor(COLOR_BTNSHADOW);
    SendMessageA(bar, UM_NETACTIVITY, 1, 0);
    SendMessageA(bar, UM_NETACTIVITY, 2, 0);
    // Both messages are sent before any are pumped, and both arrows must be lit at the same
    // moment. Waiting for this first matters, as the idle check alone would pass before anything
    // was shown.
    ASSERT_TRUE(PumpUntil([&] { return LeftArrow() == lit && RightArrow() == lit; }, 2000));
    EXPECT_TRUE(PumpUntil([&] { return LeftArrow() == idle && RightArrow() == idle; }, 2000));
    // The light's background took the button face of the colour scheme.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), PixelAt(bar, g.lightX + 1, g.lightY + 1));
}

TEST_F(StatusBar, ConnectedPeerSwitchesToTheGreenLights)
{
    ConnectionRecord record;
    std::memset(&record, 0, sizeof(record));
    // Only the state is set, the rest is zero, so the list ends after this one record.
    record.state = 32;
    ConnectionRecord *saved = ConnectionList;
    ConnectionList = &record;
    SendMessageA(bar, UM_NETACTIVITY, 1, 0);
    // Only sending was reported, so the left arrow turns bright while the right one shows the
    // darker idle green.
    bool sending = PumpUntil([&] { return LeftArrow() == RGB(0, 255, 0) && RightArrow() == RGB(0, 191, 0); }, 2000);
    bool idle = PumpUntil([&] { return LeftArrow() == RGB(0, 191, 0); }, 2000);
    // The record lives on the stack, so the list is put back before the results are checked and
    // before the function can return.
    ConnectionList = saved;
    EXPECT_TRUE(sending);
    EXPECT_TRUE(idle);
}

} // namespace
