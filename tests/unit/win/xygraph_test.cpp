// The xyGraph control on its own: what a press tells the parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "desktop_lock.h"
#include "media/speech_xygraph.h"
#include "shell/classes.h"

namespace {

// Window procedures get no fixture pointer, so the running test's vector is reached through this
// global. It is null outside a test, and ParentProc then passes the message on to DefWindowProcA.
std::vector<LPARAM> *Heard;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_XYGRAPHCHANGED && Heard) {
        Heard->push_back(lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class XyGraphControl : public testing::Test {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        RegisterXyGraphClass();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = AppInstance;
        wc.lpszClassName = "XyGraphTestParent";
        // The result goes unchecked because a second test in the same process finds the class
        // already registered, and CreateWindowA can still use it.
        RegisterClassA(&wc);
        parent = CreateWindowA("XyGraphTestParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               AppInstance, nullptr);
        ASSERT_NE(nullptr, parent);
        // Set before the graph exists, so a change told during creation would also be recorded and
        // upset the counts in the tests.
        Heard = &heard;
        graph = CreateXyGraph(parent, 10, 10, 300, 200, 0, 0, 15, 15, 5, 6, "pitch and some more", "speed");
        ASSERT_NE(nullptr, graph);
    }
    void TearDown() override
    {
        // The graph goes first, since destroying the parent would take its child window with it.
        // Heard is cleared last, before the vector it points to dies with the fixture.
        DestroyXyGraph(&graph);
        DestroyWindow(parent);
        Heard = nullptr;
    }
    // Adding 1 to a button-down message gives the matching button-up, for left and right alike.
    // SendMessageA returns only once the message is handled, so heard can be checked straight
    // after.
    void Press(int x, int y, UINT down = WM_LBUTTONDOWN)
    {
        SendMessageA(graph->window, down, 0, MAKELPARAM(x, y));
        SendMessageA(graph->window, down + 1, 0, MAKELPARAM(x, y));
    }

    HWND parent = nullptr;
    XyGraph *graph = nullptr;
    std::vector<LPARAM> heard;
};

TEST_F(XyGraphControl, EachNewPointIsToldWithBothValues)
{
    EXPECT_EQ(60, graph->plot.left);
    EXPECT_EQ(175, graph->plot.bottom);
    // The label passed in is longer; only its first 15 characters are kept, trailing space
    // included.
    EXPECT_STREQ("pitch and some ", graph->xLabel);
    EXPECT_TRUE(GetWindowLongA(graph->window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(parent, GetParent(graph->window));

    Press(graph->plot.right, graph->plot.top);
    Press(graph->plot.left, graph->plot.bottom, WM_RBUTTONDOWN);
    ASSERT_EQ(2u, heard.size());
    // The low word carries x and the high word y. The top right corner gives 15 and 15, so y grows
    // upwards, against the pixel direction.
    EXPECT_EQ(15, (short)LOWORD(heard[0]));
    EXPECT_EQ(15, (short)HIWORD(heard[0]));
    EXPECT_EQ(0, (short)LOWORD(heard[1]));
    EXPECT_EQ(0, (short)HIWORD(heard[1]));
    EXPECT_EQ(graph->plot.right, graph->previous.x);
    EXPECT_EQ(graph->plot.left, graph->current.x);
}

TEST_F(XyGraphControl, ThePointItHoldsAndPressesOutsideTellNothing)
{
    POINT start = graph->current;
    Press(start.x, start.y);
    // Each press lies one pixel beyond a different edge. The edges themselves count as inside, as
    // the corner presses in the test above show.
    Press(graph->plot.left - 1, graph->plot.top);
    Press(graph->plot.right + 1, graph->plot.top);
    Press(graph->plot.left, graph->plot.top - 1);
    Press(graph->plot.left, graph->plot.bottom + 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(5, graph->xValue);
    EXPECT_EQ(6, graph->yValue);
    EXPECT_EQ(start.x, graph->current.x);
}

TEST_F(XyGraphControl, TheCursorIsFreeAgainWhenTheButtonComesUp)
{
    RECT whole, clip;
    GetClipCursor(&whole);
    SendMessageA(graph->window, WM_LBUTTONDOWN, 0, MAKELPARAM(graph->plot.left + 3, graph->plot.top + 3));
    GetClipCursor(&clip);
    EXPECT_LE(clip.right - clip.left, 234);
    // The release is reported at 0, 0, outside the plot, and must still lift the clip.
    SendMessageA(graph->window, WM_LBUTTONUP, 0, 0);
    GetClipCursor(&clip);
    EXPECT_EQ(whole.right, clip.right);
    EXPECT_EQ(whole.bottom, clip.bottom);
}

} // namespace
