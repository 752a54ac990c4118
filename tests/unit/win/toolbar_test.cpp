/*
 * Drives the main and peer toolbars as real child windows: mouse and UM_TB_ messages go in, and
 * the results are read from the bar's answers, its size, its pixels and the commands that reached
 * the parent. Each test gets a new parent, and the peer-bar fixture adds a connection record whose
 * flags the label clicks change. Sent messages are handled before the next line runs, so their
 * effect can be checked at once; the flash and the tip depend on time and need messages pumped.
 * Commands() is not emptied by reading, so a later check lists the earlier commands too.
 */
#include "bars_fixture.h"
#include "base/toolbar.h"
#include "chat/connection.h"
#include "chat/peer_bar.h"
#include "desktop_lock.h"
#include "shell/main_toolbar.h"
#include "shell/mainwnd.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace bars_test;

namespace {

// The centre of the main bar's k-th button (buttons and 4-pixel
// separators alternate from x = 4, neighbours 31 pixels apart).
POINT MainButton(int k)
{
    // Each step is a button's 31 pixels plus the separator's 4; for k = 1 this gives x = 4 + 35 +
    // 16 = 55.
    POINT pt = {4 + 35 * k + 16, 14};
    return pt;
}

LRESULT Send(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam = 0)
{
    return SendMessageA(bar, msg, wParam, lParam);
}

class Toolbar : public testing::Test {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        RegisterClasses();
        parent = CreateParent(600, 200);
        ASSERT_NE(nullptr, parent);
    }
    void TearDown() override
    {
        // Destroying the parent takes the bars with it, so MainToolbar would name a dead window
        // and is cleared before the next test.
        DestroyWindow(parent);
        MainToolbar = nullptr;
        Pump();
    }
    HWND MakeMainBar()
    {
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The
        // WM_SIZE sent by hand makes the bar lay itself out to the parent's width before a test
        // measures or clicks it.
        EXPECT_TRUE(CreateMainToolbar(parent));
        SendMessageA(MainToolbar, WM_SIZE, 0, 0);
        UpdateWindow(MainToolbar);
        return MainToolbar;
    }
    HWND parent = nullptr;
};

TEST_F(Toolbar, MainBarHasItsButtonsInOrderWithTheirFirstStates)
{
    HWND bar = MakeMainBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(170, GetDlgCtrlID(bar));
    struct Entry {
        int command;
        uint8_t state;
        uint8_t style;
    } want[] = {
        {21, BUTTON_ENABLED, 0}, {22, 0, 0}, {29, BUTTON_ENABLED, 0}, {1, 0, 0}, {61, 0, BUTTON_CHECK},
        {63, 0, BUTTON_CHECK},   {13, BUTTON_ENABLED, 0}, {501, BUTTON_ENABLED, 0}, {67, BUTTON_ENABLED, 0},
        {64, BUTTON_ENABLED, 0},
    };
    // Ten buttons with nine separators between them: even positions are buttons, so position 12 is
    // want[6], command 13.
    ASSERT_EQ(19, Send(bar, UM_TB_BUTTONCOUNT, 0));
    for (int i = 0; i < 19; i++) {
        TbButton b;
        ASSERT_EQ(1, Send(bar, UM_TB_GETBUTTON, i, (LPARAM)&b));
        if (i % 2) {
            EXPECT_EQ(BUTTON_SEPARATOR, b.style) << i;
            EXPECT_EQ(4, b.image) << "separators take the bar's width";
            continue;
        }
        EXPECT_EQ(want[i / 2].command, b.command) << i;
        EXPECT_EQ(want[i / 2].state, b.state) << i;
        EXPECT_EQ(want[i / 2].style, b.style) << i;
        EXPECT_GE(b.tip, 10001u) << i;
    }
    RECT rc;
    GetWindowRect(bar, &rc);
    EXPECT_EQ(600 + 2 * GetSystemMetrics(SM_CXBORDER), rc.right - rc.left);
    EXPECT_EQ(29, rc.bottom - rc.top);
}

TEST_F(Toolbar, ClickSendsTheCommandAndADisabledButtonNeitherPressesNorSends)
{
    HWND bar = MakeMainBar();
    POINT connect = MainButton(0), hangUp = MainButton(1);
    Click(bar, connect.x, connect.y);
    EXPECT_EQ(std::vector<int>{21}, Commands());
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONPRESSED, 21));

    Click(bar, hangUp.x, hangUp.y, WM_LBUTTONDOWN, 0);
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONPRESSED, 22));
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(hangUp.x, hangUp.y));
    // The list still holds the first click's 21, so an unchanged list means the disabled button
    // added nothing.
    EXPECT_EQ(std::vector<int>{21}, Commands());
}

TEST_F(Toolbar, PressedButtonFollowsTheCursorAndReleaseOutsideSendsNothing)
{
    HWND bar = MakeMainBar();
    POINT connect = MainButton(0);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(connect.x, connect.y));
    EXPECT_EQ(BUTTON_PRESSED, Send(bar, UM_TB_ISBUTTONPRESSED, 21));
    // x = 300 lies on another button, which starts at 4 + 35 * 8 = 284. The button pressed first
    // still owns the press: it comes up while the cursor is away and goes down again on its
    // return.
    SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 14));
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONPRESSED, 21));
    SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(connect.x, connect.y));
    EXPECT_EQ(BUTTON_PRESSED, Send(bar, UM_TB_ISBUTTONPRESSED, 21));
    // Released 40 pixels to the right, over the next button: neither one sends its command.
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(connect.x + 40, connect.y));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONPRESSED, 21));
}

TEST_F(Toolbar, CheckButtonTogglesOnEachClick)
{
    HWND bar = MakeMainBar();
    // This button starts disabled and would ignore the clicks.
    ASSERT_EQ(1, Send(bar, UM_TB_ENABLEBUTTON, 61, 1));
    POINT cruise = MainButton(4);
    Click(bar, cruise.x, cruise.y);
    EXPECT_EQ(BUTTON_CHECKED, Send(bar, UM_TB_ISBUTTONCHECKED, 61));
    Click(bar, cruise.x, cruise.y);
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONCHECKED, 61));
    EXPECT_EQ((std::vector<int>{61, 61}), Commands());
}

TEST_F(Toolbar, GroupButtonsCheckOneAtATimeAndACheckedOneSendsNothing)
{
    const uint8_t group = BUTTON_CHECK | BUTTON_GROUP;
    TbButton buttons[] = {
        {0, 100, 10001, BUTTON_ENABLED, group},
        {1, 101, 10001, BUTTON_ENABLED, group},
        {2, 102, 10001, BUTTON_ENABLED, group},
    };
    TbParams params = {};
    params.metrics = {32, 29, 32, 29, 29, 4, 4};
    HWND bar = CreateToolbar(parent, WS_VISIBLE, 171, 10, AppInstance, 201, buttons, 3, &params);
    ASSERT_NE(nullptr, bar);
    // Checking by message sends no command: the list below holds the clicked 101 alone.
    ASSERT_EQ(1, Send(bar, UM_TB_CHECKBUTTON, 100, 1));
    // Three buttons without separators: 4, 35, 66.
    Click(bar, 35 + 16, 14);
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONCHECKED, 100));
    EXPECT_EQ(BUTTON_CHECKED, Send(bar, UM_TB_ISBUTTONCHECKED, 101));
    // A click on the checked button does not uncheck it, so the mouse cannot leave the group
    // empty, and no second 101 is sent.
    Click(bar, 35 + 16, 14);
    EXPECT_EQ(BUTTON_CHECKED, Send(bar, UM_TB_ISBUTTONCHECKED, 101));
    EXPECT_EQ(std::vector<int>{101}, Commands());
    // Checking by message unchecks the neighbour too.
    Send(bar, UM_TB_CHECKBUTTON, 102, 1);
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONCHECKED, 101));
}

TEST_F(Toolbar, StateMessagesAnswerForKnownCommandsOnly)
{
    HWND bar = MakeMainBar();
    // Only lParam's low word counts.
    EXPECT_EQ(1, Send(bar, UM_TB_ENABLEBUTTON, 22, 0x10001));
    EXPECT_EQ(BUTTON_ENABLED, Send(bar, UM_TB_ISBUTTONENABLED, 22));
    // 0x10000 is not zero as a whole, but its low word is, so this disables.
    EXPECT_EQ(1, Send(bar, UM_TB_ENABLEBUTTON, 22, 0x10000));
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONENABLED, 22));
    EXPECT_EQ(1, Send(bar, UM_TB_INDETERMINATE, 13, 1));
    EXPECT_EQ(BUTTON_INDETERMINATE, Send(bar, UM_TB_ISBUTTONINDETERMINATE, 13));
    EXPECT_EQ(1, Send(bar, UM_TB_SETSTATE, 64, BUTTON_ENABLED | BUTTON_CHECKED));
    EXPECT_EQ(BUTTON_ENABLED | BUTTON_CHECKED, Send(bar, UM_TB_GETSTATE, 64));

    // Changing an unknown command answers 0. Asking about one answers -1, since 0 there already
    // means a clear flag or the first position.
    for (UINT msg : {UM_TB_ENABLEBUTTON, UM_TB_CHECKBUTTON, UM_TB_PRESSBUTTON, UM_TB_HIDEBUTTON,
                     UM_TB_INDETERMINATE, UM_TB_SETSTATE})
        EXPECT_EQ(0, Send(bar, msg, 9999, 1)) << msg;
    for (UINT msg : {UM_TB_ISBUTTONENABLED, UM_TB_ISBUTTONCHECKED, UM_TB_ISBUTTONPRESSED, UM_TB_ISBUTTONHIDDEN,
                     UM_TB_ISBUTTONINDETERMINATE, UM_TB_GETSTATE, UM_TB_COMMANDTOINDEX})
        EXPECT_EQ(-1, Send(bar, msg, 9999)) << msg;
    // Positions count the separators: command 13 is the seventh button, at 2 * 6.
    EXPECT_EQ(12, Send(bar, UM_TB_COMMANDTOINDEX, 13));
}

TEST_F(Toolbar, ButtonsAndStripsCanBeAddedInsertedAndDeleted)
{
    HWND bar = MakeMainBar();
    // The first strip holds images 0-9: the next one starts at 10.
    EXPECT_EQ(10, Send(bar, UM_TB_ADDBITMAP, 10, MAKELONG(0, 202)));
    // Adding no images is refused with -1, as 0 would be a valid first image index.
    EXPECT_EQ(-1, Send(bar, UM_TB_ADDBITMAP, 0, MAKELONG(0, 202)));

    TbButton extra = {12, 900, 10001, BUTTON_ENABLED, 0};
    EXPECT_EQ(1, Send(bar, UM_TB_INSERTBUTTON, 0, (LPARAM)&extra));
    EXPECT_EQ(0, Send(bar, UM_TB_COMMANDTOINDEX, 900));
    extra.command = 901;
    // A position past the end appends. The bar has 20 entries by now, so the new one lands at 20.
    EXPECT_EQ(1, Send(bar, UM_TB_INSERTBUTTON, 999, (LPARAM)&extra));
    EXPECT_EQ(20, Send(bar, UM_TB_COMMANDTOINDEX, 901));
    EXPECT_EQ(0, Send(bar, UM_TB_INSERTBUTTON, 0, 0));
    TbButton more[2] = {{0, 902, 10001, BUTTON_ENABLED, 0}, {0, 0, 0, 0, BUTTON_SEPARATOR}};
    EXPECT_EQ(1, Send(bar, UM_TB_ADDBUTTONS, 2, (LPARAM)more));
    EXPECT_EQ(23, Send(bar, UM_TB_BUTTONCOUNT, 0));
    EXPECT_EQ(0, Send(bar, UM_TB_ADDBUTTONS, 1, 0));
    EXPECT_EQ(0, Send(bar, UM_TB_ADDBUTTONS, (WPARAM)-1, (LPARAM)more));

    // With 23 entries, positions 0 to 22 can be deleted; 23 and -1 are refused and change nothing.
    EXPECT_EQ(0, Send(bar, UM_TB_DELETEBUTTON, 23));
    EXPECT_EQ(0, Send(bar, UM_TB_DELETEBUTTON, (WPARAM)-1));
    EXPECT_EQ(1, Send(bar, UM_TB_DELETEBUTTON, 0));
    EXPECT_EQ(-1, Send(bar, UM_TB_COMMANDTOINDEX, 900));
    EXPECT_EQ(22, Send(bar, UM_TB_BUTTONCOUNT, 0));

    TbButton got;
    EXPECT_EQ(0, Send(bar, UM_TB_GETBUTTON, 22, (LPARAM)&got));
    EXPECT_EQ(0, Send(bar, UM_TB_GETBUTTON, 0, 0));
    // The separator was added at position 22; deleting position 0 moved it to 21.
    ASSERT_EQ(1, Send(bar, UM_TB_GETBUTTON, 21, (LPARAM)&got));
    EXPECT_EQ(4, got.image) << "an added separator of width 0 gets the bar's width";
}

TEST_F(Toolbar, HidingAButtonMovesTheButtonsToItsRightToTheLeft)
{
    HWND bar = MakeMainBar();
    Send(bar, UM_TB_ENABLEBUTTON, 22, 1);
    // Taken before the hiding, so it stays at x = 55, where Hang up first stood. With that button
    // gone, Conference starts at 43 and gets the click.
    POINT hangUp = MainButton(1);
    EXPECT_EQ(1, Send(bar, UM_TB_HIDEBUTTON, 22, 1));
    EXPECT_EQ(BUTTON_HIDDEN, Send(bar, UM_TB_ISBUTTONHIDDEN, 22));
    // Connect, its separator, Hang up's separator, then Conference at 43.
    Click(bar, hangUp.x, hangUp.y);
    EXPECT_EQ(std::vector<int>{29}, Commands());
    // Shown again, the button is back in its place and still enabled, so hiding did not touch that
    // bit.
    EXPECT_EQ(1, Send(bar, UM_TB_HIDEBUTTON, 22, 0));
    Click(bar, hangUp.x, hangUp.y);
    EXPECT_EQ((std::vector<int>{29, 22}), Commands());
}

TEST_F(Toolbar, CommandsAndOwnerMessagesGoToTheNotifyWindow)
{
    HWND bar = MakeMainBar();
    SendMessageA(bar, WM_COMMAND, MAKEWPARAM(42, 0), 0);
    EXPECT_EQ(std::vector<int>{42}, Commands());
}

// Adds a peer bar to the parent that Toolbar makes. The record belongs to the fixture and outlives
// the bar, which keeps the label's choice in it.
class PeerBar : public Toolbar {
protected:
    void SetUp() override
    {
        Toolbar::SetUp();
        // Zeroed so that flags start at 0, the state the label's cycle begins from and returns to.
        std::memset(&record, 0, sizeof(record));
        std::strcpy(record.user, "alice");
        std::strcpy(record.host, "example.org");
        std::strcpy(record.handle, "Alice");
        record.peerAddress = 192u | 0u << 8 | 2u << 16 | 7u << 24;
        bar = CreateRemoteToolbar(parent, &record);
        ASSERT_NE(nullptr, bar);
        SendMessageA(bar, WM_SIZE, 0, 0);
        UpdateWindow(bar);
        GetClientRect(bar, &client);
    }
    ConnectionRecord record;
    HWND bar = nullptr;
    RECT client;
};

TEST_F(PeerBar, HasItsButtonsWithTheOptionalOnesHidden)
{
    EXPECT_EQ(170, GetDlgCtrlID(bar));
    EXPECT_EQ(16, client.bottom);
    EXPECT_EQ(19, Send(bar, UM_TB_BUTTONCOUNT, 0));
    for (int command : {27, 28, 505, 506, 502, 503, 504, 507})
        EXPECT_EQ(BUTTON_HIDDEN, Send(bar, UM_TB_ISBUTTONHIDDEN, command)) << command;
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONENABLED, 63));
    EXPECT_EQ(BUTTON_ENABLED, Send(bar, UM_TB_ISBUTTONENABLED, 508));
    // The chat window shows an offered feature with its separator.
    EXPECT_EQ(1, Send(bar, UM_TB_SETSTATE, 27, BUTTON_ENABLED));
    EXPECT_EQ(1, Send(bar, UM_TB_SETSTATE, 502, 0));
    EXPECT_EQ(0, Send(bar, UM_TB_ISBUTTONHIDDEN, 27));
}

TEST_F(PeerBar, ThreeClicksOnTheLabelCycleUserHostAddressHandle)
{
    int x = client.right - 10;
    // The label at the right end is no button, so no command is sent. The record's flags hold the
    // choice, going 0, 1, 4 and back to 0: the two bits are not set together.
    Click(bar, x, 8);
    EXPECT_EQ(1u, record.flags);
    Click(bar, x, 8);
    EXPECT_EQ(4u, record.flags);
    Click(bar, x, 8);
    EXPECT_EQ(0u, record.flags);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PeerBar, FlashTurnsTheLabelGreenAndEndsGrey)
{
    const int x = client.right - 20, y = 8;
    const COLORREF grey = RGB(192, 192, 192), green = RGB(0, 255, 0);
    ASSERT_TRUE(PumpUntil([&] { return PixelAt(bar, x, y) == grey; }, 2000));
    Send(bar, UM_TB_FLASH, 2);
    // Paints at once, before the flash can turn the label back.
    UpdateWindow(bar);
    EXPECT_EQ(green, PixelAt(bar, x, y));
    // Grey may be just the off half of a toggle here, so the colour is checked again after 1.5
    // seconds more of pumping.
    EXPECT_TRUE(PumpUntil([&] { return PixelAt(bar, x, y) == grey; }, 2000));
    // Two toggles and the stop: well within two seconds the flash is over.
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(grey, PixelAt(bar, x, y));
}

TEST_F(Toolbar, TipShowsAfterTheCursorRestsOnAButton)
{
    // Other test processes share this display: keep the bar above their
    // windows and away from where they open theirs.
    SetWindowPos(parent, HWND_TOPMOST, 380, 520, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    HWND bar = MakeMainBar();
    POINT pt = MainButton(0);
    POINT screen = pt;
    ClientToScreen(bar, &screen);
    SetCursorPos(screen.x, screen.y);
    POINT at;
    // Moving the cursor can fail, or another window may cover the bar; the test is then skipped,
    // as no tip could be expected.
    GetCursorPos(&at);
    if (at.x != screen.x || at.y != screen.y || WindowFromPoint(at) != bar)
        GTEST_SKIP() << "the cursor cannot be placed over the bar here";
    HWND tip = nullptr;
    bool shown = false;
    // A window another test process opens under the cursor hides the tip
    // again; resting anew shows it, so a few rests are allowed.
    for (int attempt = 0; attempt < 3 && !shown; attempt++) {
        SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        tip = FindWindowA("MainToolTipWC", nullptr);
        ASSERT_NE(nullptr, tip);
        shown = PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 3000);
    }
    ASSERT_TRUE(shown);
    RECT rc;
    GetWindowRect(tip, &rc);
    EXPECT_EQ(screen.x - 8, rc.left);
    // Eight-point text and its margins: readable, not a sliver.
    EXPECT_GE(rc.bottom - rc.top, 4 + 9);
    // A press hides it at once.
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // Released at x = 300, off the pressed button, so the press ends without sending a command.
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(300, pt.y));
    EXPECT_FALSE(IsWindowVisible(tip));
}

} // namespace
