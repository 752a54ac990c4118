// The WhiteSlate in process: the manager window's join, leave and data
// handling against chat connections whose send queues the tests read, and
// local draws made with mouse messages, read back from the pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop_lock.h"
#include "dialog_box_closer.h"
#include "stream_fixture.h"
#include "base/core/colors.h"
#include "whiteboard/core/wb_message.h"
#include "whiteboard/whiteboard.h"
#include "whiteboard/whiteboard_res.h"
#include "whiteboard/whiteslate.h"

using namespace stream_test;

namespace {

using Bytes = std::vector<uint8_t>;

// The framed WBDT record that carries a message.
Bytes Wbdt(const Bytes &message)
{
    Bytes v = {0xFF, 0x02, 'W', 'B', 'D', 'T'};
    uint32_t n = uint32_t(message.size() + 8);
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(n >> (8 * i)));
    v.insert(v.end(), message.begin(), message.end());
    return v;
}

const Bytes kJoin = {3, 2, 0}, kLeave = {4, 2}, kUndo = {5, 2, 0};

class WhiteSlateTest : public StreamWorld {
    // Taken before the fixture sets anything up, released after it is gone.
    DesktopInputLock desktopLock;

protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        if (!ResStringRing) {
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
            ownRing = true;
        }
        static bool registered = RegisterWhiteSlateClasses();
        ASSERT_TRUE(registered);
        WBSessionList = wb::SessionList{};
        wb::DefaultToolSettings(&WBTools);
        WBSessionWindow = CreateWBSessionManager();
        ASSERT_NE(nullptr, WBSessionWindow);
    }
    void TearDown() override
    {
        DestroyWindow(WBSessionWindow);
        WBSessionWindow = nullptr;
        EXPECT_EQ(nullptr, WhiteSlateWindow) << "destroying the manager closes the WhiteSlate";
        if (ownRing)
            FreeGlobalMem(&ResStringRing);
        StreamWorld::TearDown();
    }

    bool ownRing = false;

    // A message as the WBDT reader hands it over: a block the manager frees.
    void Receive(ConnectionRecord *from, const Bytes &message)
    {
        WBDataRef ref = {from, (uint8_t *)AllocGlobalMem(message.size() + 1), uint16_t(message.size())};
        ASSERT_TRUE(ref.data);
        std::memcpy(ref.data, message.data(), message.size());
        SendMessageA(WBSessionWindow, UM_WBDATA, 0, (LPARAM)&ref);
    }

    static void ClearQueue(ConnectionRecord *r) { r->sendUsed = 0; }

    static std::string Help()
    {
        WhiteSlateRecord *s = OpenSlate();
        return s && s->helpText ? s->helpText : "";
    }

    static COLORREF Pixel(int x, int y) { return GetPixel(OpenSlate()->imageDc[wb::SCREEN_IMAGE], x, y); }

    static void Mouse(UINT msg, int x, int y, WPARAM keys = 0)
    {
        SendMessageA(OpenSlate()->drawArea, msg, keys, MAKELPARAM(x, y));
    }

    static void Stroke(int x0, int x1, int y)
    {
        Mouse(WM_LBUTTONDOWN, x0, y, MK_LBUTTON);
        for (int x = x0 + 4; x < x1; x += 4)
            Mouse(WM_MOUSEMOVE, x, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x1, y);
    }

    static void PressRight(int y)
    {
        HWND right = OpenSlate()->right;
        SendMessageA(right, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, y));
        SendMessageA(right, WM_LBUTTONUP, 0, MAKELPARAM(16, y));
    }

    // The whiteboard messages in a connection's queue, in order.
    static std::vector<Bytes> Messages(const ConnectionRecord *r)
    {
        std::vector<Bytes> out;
        Bytes q = Queue(r);
        size_t at = 0;
        while (at + 10 <= q.size() && q[at] == 0xFF && q[at + 1] == 0x02) {
            uint32_t n = q[at + 6] | q[at + 7] << 8 | q[at + 8] << 16 | uint32_t(q[at + 9]) << 24;
            if (n < 8 || at + 2 + n > q.size())
                break;
            out.emplace_back(q.begin() + long(at + 10), q.begin() + long(at + 2 + n));
            at += 2 + n;
        }
        EXPECT_EQ(at, q.size()) << "only whiteboard records";
        return out;
    }

    // Runs the message loop until the pictures are complete (a peer's undo
    // is drawn in the window's idle time).
    static void Settle()
    {
        DWORD until = GetTickCount() + 10000;
        MSG m;
        while (OpenSlate() && wb::RebuildPending(&OpenSlate()->history) && GetTickCount() < until) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            Sleep(5);
        }
        ASSERT_FALSE(OpenSlate() && wb::RebuildPending(&OpenSlate()->history));
    }

    // Pixels of the screen picture in a box that are not white.
    static int Inked(int left, int top, int right, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                n += Pixel(x, y) != RGB(255, 255, 255);
        return n;
    }

    // How many points a message holds from off: up to the first unset one.
    static size_t PointsIn(const Bytes &m, size_t off)
    {
        size_t n = 0;
        while (n < 8 && !(m[off + 4 * n] == 0x78 && m[off + 4 * n + 1] == 0xEC && m[off + 4 * n + 2] == 0x78 &&
                          m[off + 4 * n + 3] == 0xEC))
            n++;
        return n;
    }

    // A draw message: its head, then its points, the slots after them unset.
    static Bytes WithPoints(Bytes head, const std::vector<wb::Point> &points)
    {
        for (size_t i = 0; i < 8; i++) {
            wb::Point p = i < points.size() ? points[i] : wb::UnsetPoint();
            head.insert(head.end(), {uint8_t(p.x), uint8_t(uint16_t(p.x) >> 8), uint8_t(p.y), uint8_t(uint16_t(p.y) >> 8)});
        }
        return head;
    }

    // A peer's text start: black, transparent, size index 7 (70 pixels).
    static Bytes BigText(int x, int y, char c)
    {
        Bytes t(40, 0);
        t[0] = 1, t[1] = 2, t[4] = 5, t[5] = 7, t[7] = 0x08;
        t[8] = uint8_t(x), t[10] = uint8_t(y), t[12] = uint8_t(c);
        return t;
    }
};

TEST_F(WhiteSlateTest, TheJoinHandshakeEndsAfterThreeJoins)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *old = AddConnection("old", "o.example", htonl(0x0A000002), 2201);
    lstrcpyA(ann->handle, "Annie");

    // A join while the WhiteSlate is closed enters the peer silently.
    Receive(ann, kJoin);
    EXPECT_TRUE(wb::IsMember(&WBSessionList, ann));
    EXPECT_TRUE(Queue(ann).empty());

    // Opening greets every connection that takes whiteboard data.
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    EXPECT_EQ(Wbdt(kJoin), Queue(ann));
    EXPECT_TRUE(Queue(old).empty()) << "a peer before version 2202 gets no whiteboard data";
    ClearQueue(ann);
    // Its answer finds the peer already a member: no answer, no joined text.
    Receive(ann, kJoin);
    EXPECT_TRUE(Queue(ann).empty());
    EXPECT_EQ("", Help());
    EXPECT_EQ(WhiteSlateWindow, OpenWhiteSlate(MainWindow)) << "an open WhiteSlate is only focused";
    EXPECT_TRUE(Queue(ann).empty());

    // A newcomer is greeted and answered alone.
    ConnectionRecord *bo = AddConnection("bo", "b.example", htonl(0x0A000003));
    Receive(bo, kJoin);
    EXPECT_EQ(Wbdt(kJoin), Queue(bo));
    EXPECT_TRUE(Queue(ann).empty());
    EXPECT_EQ("bo has joined the WhiteSlate session", Help()) << "the user name when the handle is empty";

    // A leave from a non-member changes nothing; a member's is shown.
    Receive(old, kLeave);
    EXPECT_EQ("bo has joined the WhiteSlate session", Help());
    Receive(ann, kLeave);
    EXPECT_FALSE(wb::IsMember(&WBSessionList, ann));
    EXPECT_EQ("Annie has left the WhiteSlate session", Help());
}

TEST_F(WhiteSlateTest, AFullTableStillGreetsAndAnswers)
{
    std::vector<ConnectionRecord *> peers;
    for (int i = 0; i < 7; i++) {
        char name[8];
        wsprintfA(name, "p%d", i);
        peers.push_back(AddConnection(name, "h.example", htonl(0x0A000010 + i)));
    }
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    for (ConnectionRecord *p : peers)
        ClearQueue(p);
    for (ConnectionRecord *p : peers)
        Receive(p, kJoin);
    EXPECT_FALSE(wb::IsMember(&WBSessionList, peers[6]));
    EXPECT_EQ(Wbdt(kJoin), Queue(peers[6])) << "answered though not entered";
    EXPECT_EQ("p6 has joined the WhiteSlate session", Help());
}

TEST_F(WhiteSlateTest, ClosingSendsALeaveOfTenBytesAndKeepsTheTable)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *old = AddConnection("old", "o.example", htonl(0x0A000002), 2000);
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    ClearQueue(ann);
    DestroyWindow(WhiteSlateWindow);
    EXPECT_EQ(nullptr, WhiteSlateWindow);
    Bytes q = Queue(ann);
    ASSERT_EQ(Wbdt(kLeave), q);
    EXPECT_EQ(10, q[6]) << "the record's length field";
    EXPECT_TRUE(Queue(old).empty());
    EXPECT_TRUE(wb::IsMember(&WBSessionList, ann));

    // Draw messages while closed are dropped; the peer-ready join waits
    // for an open WhiteSlate.
    Receive(ann, {1, 2, 0, 1, 13, 0, 0, 0, 0, 0, 0, 0, 5, 0, 5, 0, 0x78, 0xEC, 0x78, 0xEC, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    SendMessageA(WBSessionWindow, UM_WBPEERREADY, 0, (LPARAM)ann);
    EXPECT_EQ(Wbdt(kLeave), Queue(ann)) << "nothing more while the WhiteSlate is closed";
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    ClearQueue(ann);
    SendMessageA(WBSessionWindow, UM_WBPEERREADY, 0, (LPARAM)ann);
    EXPECT_EQ(Wbdt(kJoin), Queue(ann));
}

TEST_F(WhiteSlateTest, AClosedConnectionLeavesAndTheParticipantsFollow)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *bo = AddConnection("bo", "b.example", htonl(0x0A000002));
    lstrcpyA(bo->handle, "Bobby");
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    Receive(bo, kJoin);
    PressRight(16); // the participants button
    WhiteSlateRecord *s = OpenSlate();
    ASSERT_TRUE(s->participants);
    HWND list = GetDlgItem(s->participants, IDC_WB_PARTICIPANT_LIST);
    ASSERT_EQ(2, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
    char name[64];
    SendMessageA(list, LB_GETTEXT, 1, (LPARAM)name);
    EXPECT_STREQ("Bobby", name);

    SendMessageA(WBSessionWindow, UM_WBPEERGONE, 0, (LPARAM)ann);
    EXPECT_FALSE(wb::IsMember(&WBSessionList, ann));
    EXPECT_EQ(1, (int)SendMessageA(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ("ann has left the WhiteSlate session", Help());
    HWND dialog = s->participants;
    DestroyWindow(WhiteSlateWindow);
    EXPECT_FALSE(IsWindow(dialog)) << "closing the WhiteSlate closes the dialog";
}

TEST_F(WhiteSlateTest, LocalStrokesAreDrawnSentAndUndone)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    EXPECT_EQ(RGB(0, 0, 0), Pixel(0, 0)) << "the opening clear's black frame";
    EXPECT_EQ(RGB(255, 255, 255), Pixel(100, 100));

    // Undo right after opening: the opening clear is nobody's draw.
    ClearQueue(ann);
    PressRight(300 - 56);
    EXPECT_EQ("Previous draw is too old, cannot undo.", Help());
    EXPECT_TRUE(Queue(ann).empty());

    // Seventeen strokes: the first is baked in when its record is reused.
    // (The member's queue drains between strokes, as a connection's does.)
    for (int i = 0; i < 17; i++) {
        Stroke(20, 60, 20 + 10 * i);
        ClearQueue(ann);
    }
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 20));
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 180));
    ClearQueue(ann);
    PressRight(300 - 56);
    EXPECT_EQ(Wbdt(kUndo), Queue(ann)) << "the undo goes to the members first";
    EXPECT_EQ("Freehand undone", Help());
    EXPECT_EQ(RGB(255, 255, 255), Pixel(40, 180));
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 20)) << "the baked first stroke stays";
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 170));
    PressRight(300 - 56);
    EXPECT_EQ("Freehand redone", Help());
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 180));

    // A peer's undo without a draw in the pool changes nothing.
    Receive(ann, kUndo);
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 180));
    EXPECT_EQ("Undoing...please wait.", Help());
}

// The local undo goes on in the picture's steps while the user waits: the
// wait cursor and the help line say so until its redraw is shown.
TEST_F(WhiteSlateTest, TheLocalUndoTakesThePicturesStepsUnderTheWaitCursor)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    WhiteSlateRecord *s = OpenSlate();
    // Sixteen of Ann's picture-sized ellipse outlines with the widest pen:
    // each costs a redraw a step of its own.
    std::vector<wb::Point> boxes;
    for (int i = 0; i < 16; i++)
        boxes.push_back(wb::Point{int16_t(559 - 2 * i), int16_t(381 - 2 * i)});
    boxes[0] = wb::Point{0, 0};
    Receive(ann, WithPoints({1, 2, 0, 16, 4, 1, 0, 0x48}, {boxes.begin(), boxes.begin() + 8}));
    Receive(ann, WithPoints({2, 2, 0}, {boxes.begin() + 8, boxes.end()}));
    Settle();
    SetActiveWindow(s->frame);
    SetFocus(s->frame);
    ASSERT_EQ(s->frame, GetFocus());
    Stroke(100, 200, 150);
    ASSERT_EQ(RGB(0, 0, 0), Pixel(150, 150));

    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    PressRight(300 - 56);
    EXPECT_TRUE(wb::RebuildPending(&s->history)) << "drawn at once";
    EXPECT_EQ("Undoing...please wait.", Help());
    EXPECT_EQ(wait, GetCursor());
    Mouse(WM_MOUSEMOVE, 300, 100);
    EXPECT_EQ(wait, GetCursor()) << "over the drawing area too";
    Settle();
    EXPECT_EQ("Freehand undone", Help());
    EXPECT_NE(wait, GetCursor());
    EXPECT_EQ(RGB(255, 255, 255), Pixel(150, 150));
    EXPECT_EQ(RGB(0, 0, 191), Pixel(280, 0)) << "Ann's ellipses stay";
}

// A shape that reaches far beyond the picture is drawn as its part near
// the picture: a line as the system draws it, pixel for pixel; an ellipse
// on the system's curve, within a pixel.
TEST_F(WhiteSlateTest, AShapeReachingFarBeyondThePictureLooksAsTheSystemDrawsIt)
{
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    WhiteSlateRecord *s = OpenSlate();
    HDC mine = s->imageDc[wb::REBUILD_IMAGE];
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = wb::PICTURE_WIDTH;
    info.bmiHeader.biHeight = -wb::PICTURE_HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP theirs = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(theirs);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, theirs);
    const uint32_t *system = static_cast<const uint32_t *>(bits);
    std::vector<uint32_t> drawn(size_t(wb::PICTURE_WIDTH) * wb::PICTURE_HEIGHT);
    auto colour = [](int i) { return RGB(ColorTable[i].red, ColorTable[i].green, ColorTable[i].blue); };

    struct Case {
        const char *what;
        uint8_t tool, pen, fill;
        wb::Point a, b;
    } cases[] = {
        {"ellipse holding the picture", wb::TOOL_ELLIPSE, 16, 1, {-32768, -32768}, {32767, 32767}},
        {"arc through the picture", wb::TOOL_ELLIPSE, 16, 1, {-32768, 200}, {32767, 32767}},
        {"flat ellipse", wb::TOOL_ELLIPSE, 4, 0, {-32768, 100}, {32767, 300}},
        {"ellipse ending in the picture", wb::TOOL_ELLIPSE, 1, 1, {-1100, -50}, {700, 300}},
        {"ellipse from afar", wb::TOOL_ELLIPSE, 8, 0, {-3000, 100}, {3600, 5000}},
        {"diagonal", wb::TOOL_LINE, 16, 0, {-32768, -32768}, {32767, 32767}},
        {"shallow line", wb::TOOL_LINE, 16, 0, {-32768, 100}, {32767, 300}},
        {"line from afar", wb::TOOL_LINE, 4, 0, {-2000, -1900}, {2500, 2400}},
        {"line into the picture", wb::TOOL_LINE, 8, 0, {-5000, 30000}, {300, 200}},
    };
    for (const Case &c : cases) {
        PatBlt(mine, 0, 0, wb::PICTURE_WIDTH, wb::PICTURE_HEIGHT, WHITENESS);
        PatBlt(dc, 0, 0, wb::PICTURE_WIDTH, wb::PICTURE_HEIGHT, WHITENESS);
        wb::Point points[2] = {c.a, c.b};
        wb::DrawRecord r = {};
        r.points = points;
        r.count = 2;
        r.tool = c.tool;
        r.size = c.pen;
        r.flags = c.fill;
        r.colours = 0x4A; // blue pen, green fill
        s->Render(wb::REBUILD_IMAGE, r, 1, 2);
        HPEN pen = CreatePen(PS_SOLID, c.pen, colour(4));
        HBRUSH brush = CreateSolidBrush(colour(10));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, c.fill ? (HGDIOBJ)brush : GetStockObject(NULL_BRUSH));
        if (c.tool == wb::TOOL_ELLIPSE) {
            Ellipse(dc, c.a.x, c.a.y, c.b.x, c.b.y);
        } else {
            MoveToEx(dc, c.a.x, c.a.y, nullptr);
            LineTo(dc, c.b.x, c.b.y);
        }
        GdiFlush();
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        ASSERT_EQ(wb::PICTURE_HEIGHT, GetDIBits(mine, s->image[wb::REBUILD_IMAGE], 0, wb::PICTURE_HEIGHT,
                                                drawn.data(), &info, DIB_RGB_COLORS));
        // A pixel that differs has the other picture's colour beside it.
        auto beside = [](const uint32_t *in, int x, int y, uint32_t v) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < wb::PICTURE_WIDTH && ny < wb::PICTURE_HEIGHT &&
                        in[ny * wb::PICTURE_WIDTH + nx] == v)
                        return true;
                }
            return false;
        };
        int differ = 0, strays = 0;
        for (int y = 0; y < wb::PICTURE_HEIGHT; y++)
            for (int x = 0; x < wb::PICTURE_WIDTH; x++) {
                size_t i = size_t(y) * wb::PICTURE_WIDTH + size_t(x);
                if (drawn[i] == system[i])
                    continue;
                differ++;
                strays += !beside(system, x, y, drawn[i]) || !beside(drawn.data(), x, y, system[i]);
            }
        if (c.tool == wb::TOOL_LINE) {
            EXPECT_EQ(0, differ) << c.what;
        }
        EXPECT_EQ(0, strays) << c.what << " (" << differ << " pixels differ)";
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(theirs);
}

TEST_F(WhiteSlateTest, ThePeersTextAndBrushAreDrawnInItsColours)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    // A large square brush, filled in the low nibble (green), outlined in
    // the high one (blue).
    Bytes brush = {1, 2, 1, 3, 1, 1, 0, 0xCA, 100, 0, 100, 0};
    for (int i = 0; i < 7; i++)
        brush.insert(brush.end(), {0x78, 0xEC, 0x78, 0xEC});
    Receive(ann, brush);
    EXPECT_EQ(RGB(0, 255, 0), Pixel(100, 100));
    EXPECT_EQ(RGB(0, 0, 255), Pixel(90, 100));
    EXPECT_EQ(RGB(255, 255, 255), Pixel(80, 100));

    // A peer's text, opaque red on yellow, grows by typed characters.
    Bytes text(40, 0);
    text[0] = 1, text[1] = 2, text[2] = 128, text[4] = 5, text[5] = 7, text[7] = 0x9B;
    text[8] = 200, text[10] = 150, text[12] = 'M';
    Receive(ann, text);
    int yellow = 0;
    for (int x = 200; x < 260; x++)
        yellow += Pixel(x, 160) == RGB(255, 255, 0);
    EXPECT_GT(yellow, 0) << "the coloured background";
    EXPECT_EQ(RGB(255, 255, 255), Pixel(199, 160));
}

TEST_F(WhiteSlateTest, OptionsAndPopupsSetTheToolsSettings)
{
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    WhiteSlateRecord *s = OpenSlate();
    auto press = [](HWND w, int x, int y, UINT down = WM_LBUTTONDOWN) {
        SendMessageA(w, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(x, y));
    };
    auto release = [](HWND w, int x, int y, UINT up = WM_LBUTTONUP) { SendMessageA(w, up, 0, MAKELPARAM(x, y)); };

    press(s->left, 16, 56);
    EXPECT_EQ(wb::TOOL_LINE, WBTools.CurrentTool);
    EXPECT_EQ("Line drawing tool selected.", Help());
    press(s->option, 88, 16);
    release(s->option, 88, 16);
    EXPECT_EQ("Thick line selected.", Help());
    EXPECT_EQ(8, WBTools.penWidth);
    press(s->left, 16, 128);
    EXPECT_EQ(2, s->lists->lists[wb::LIST_SHAPES].selected) << "the rectangle shows Thick too";
    press(s->option, 168, 16);
    release(s->option, 168, 16);
    EXPECT_EQ("Trails mode on.", Help());
    EXPECT_EQ(1, WBTools.TrailsMode);

    // The colour list: the right button released over red.
    press(s->left, 16, 40 + 216 + 16, WM_RBUTTONDOWN);
    EXPECT_TRUE(IsWindowVisible(s->popup));
    EXPECT_EQ(wb::LIST_COLOURS, s->OpenPopupList);
    release(s->popup, 16 + 8, 16 + 8, WM_RBUTTONUP);
    EXPECT_EQ(9, WBTools.RightColour);
    EXPECT_EQ("Right button color selected.", Help());
    EXPECT_FALSE(IsWindowVisible(s->popup));

    // The clear options: a release over "Warn On Clear" flips it and does
    // not clear; a press and release on the clear button clears.
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    Receive(ann, kJoin);
    ClearQueue(ann);
    press(s->right, 16, 300 - 20);
    EXPECT_EQ(wb::LIST_CLEAR, s->OpenPopupList);
    release(s->popup, 50, 8);
    MSG m;
    while (PeekMessageA(&m, s->right, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    EXPECT_EQ(0, WBTools.WarnOnClear);
    EXPECT_EQ("Warn before clearing off.", Help());
    EXPECT_TRUE(Queue(ann).empty());
    PressRight(300 - 20);
    EXPECT_EQ("WhiteSlate cleared", Help());
    Bytes clear = {1, 2, 1, 4, 3, 0, 1, 0x08, 0, 0, 0, 0, 0x30, 0x02, 0x7E, 0x01};
    for (int i = 0; i < 6; i++)
        clear.insert(clear.end(), {0x78, 0xEC, 0x78, 0xEC});
    EXPECT_EQ(Wbdt(clear), Queue(ann));

    PressRight(300 - 92);
    EXPECT_EQ("Draw area image copied to clipSlate.", Help());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(WhiteSlateTest, TextMenusOpenAboveTheStripAndChooseByRelease)
{
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    WhiteSlateRecord *s = OpenSlate();
    SendMessageA(s->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 200));
    ASSERT_EQ(wb::TOOL_TEXT, WBTools.CurrentTool);

    // Style opens the style list above the strip; Bold is chosen by the
    // release over it.
    SendMessageA(s->option, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(282, 8));
    EXPECT_EQ(wb::LIST_STYLES, s->OpenPopupList);
    EXPECT_EQ(s->popup, GetCapture());
    RECT strip, list;
    GetWindowRect(s->option, &strip);
    GetWindowRect(s->popup, &list);
    EXPECT_EQ(strip.top, list.bottom);
    EXPECT_EQ(strip.left + 232, list.left);
    SendMessageA(s->popup, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 24));
    SendMessageA(s->popup, WM_LBUTTONUP, 0, MAKELPARAM(50, 24));
    EXPECT_EQ(wb::STYLE_BOLD, WBTools.TextStyle);
    EXPECT_EQ("Font style set to Bold", Help());
    EXPECT_EQ(-1, s->OpenPopupList);
    EXPECT_EQ(-1, s->lists->lists[wb::LIST_TEXT].selected) << "the menu's highlight goes";

    // Over Wingdings the symbol key opens beside the font list; a release
    // on another font closes it and chooses that font.
    SendMessageA(s->option, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 8));
    EXPECT_EQ(wb::LIST_FONTS, s->OpenPopupList);
    SendMessageA(s->popup, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 56));
    EXPECT_TRUE(IsWindowVisible(s->keyPopup));
    SendMessageA(s->popup, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 24));
    EXPECT_FALSE(IsWindowVisible(s->keyPopup));
    SendMessageA(s->popup, WM_LBUTTONUP, 0, MAKELPARAM(50, 24));
    EXPECT_EQ("Font set to Courier New", Help());
    EXPECT_EQ(1u, wb::SelectedItem(s->lists->lists[wb::LIST_FONTS]));

    // The background switch sets bit 128 beside the style bits.
    SendMessageA(s->option, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 8));
    SendMessageA(s->option, WM_LBUTTONUP, 0, MAKELPARAM(10, 8));
    EXPECT_EQ(wb::STYLE_BOLD | wb::STYLE_BACKGROUND, WBTools.TextStyle);
}

TEST_F(WhiteSlateTest, TypedTextGoesOutAsTheEntryGrows)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    ClearQueue(ann);
    WhiteSlateRecord *s = OpenSlate();
    // Typing before a position was clicked does nothing.
    SendMessageA(s->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 200));
    SendMessageA(s->frame, WM_CHAR, 'x', 0);
    EXPECT_TRUE(Queue(ann).empty());
    Mouse(WM_LBUTTONDOWN, 50, 100, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 50, 100);
    EXPECT_TRUE(s->CaretMade);
    for (char c : {'H', 'i', '\b'})
        SendMessageA(s->frame, WM_CHAR, (WPARAM)(uint8_t)c, 0);
    Bytes start(40, 0);
    start[0] = 1, start[1] = 2, start[4] = 5, start[5] = 5, start[7] = 0x01;
    start[8] = 50, start[10] = 100 - 7, start[12] = 'H';
    Bytes typed(35, 0);
    typed[0] = 2, typed[1] = 2, typed[7] = 'i';
    Bytes back = typed;
    back[7] = 8;
    Bytes expected = Wbdt(start), t = Wbdt(typed), b = Wbdt(back);
    expected.insert(expected.end(), t.begin(), t.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(expected, Queue(ann));

    // A press on the bottom strip ends the entry with a 0 and the done flag.
    ClearQueue(ann);
    SendMessageA(s->bottom, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Bytes end(35, 0);
    end[0] = 2, end[1] = 2, end[2] = 1;
    EXPECT_EQ(Wbdt(end), Queue(ann));
    EXPECT_FALSE(s->CaretMade);
    EXPECT_FALSE(s->DrawingNow);
}

// A peer types while the local user draws: the release of a stroke does not
// bake the peer's unfinished text into the picture, so what the peer
// deletes goes; a local text entry leaves the peer's text on the screen.
TEST_F(WhiteSlateTest, APeersUnfinishedTextIsNeverBakedIn)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    Receive(ann, BigText(200, 150, 'W'));
    ASSERT_GT(Inked(195, 150, 290, 240), 0);

    Stroke(20, 100, 40);
    EXPECT_EQ(RGB(0, 0, 0), Pixel(60, 40));
    EXPECT_GT(Inked(195, 150, 290, 240), 0) << "still shown after the release";
    Bytes typed(35, 0);
    typed[0] = 2, typed[1] = 2, typed[7] = 8;
    Receive(ann, typed);
    EXPECT_EQ(0, Inked(195, 150, 290, 240)) << "the deleted character is gone";

    // The local user opens a text entry of its own: the peer's new
    // character stays on the screen beside it.
    typed[7] = 'M';
    Receive(ann, typed);
    int shown = Inked(195, 150, 290, 240);
    ASSERT_GT(shown, 0);
    SendMessageA(OpenSlate()->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 200));
    Mouse(WM_LBUTTONDOWN, 40, 200, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 40, 200);
    SendMessageA(OpenSlate()->frame, WM_CHAR, 'x', 0);
    EXPECT_EQ(shown, Inked(195, 150, 290, 240));

    // A local clear covers it, as it does at the peers that receive the
    // clear: every draw under a clear is complete.
    WBTools.WarnOnClear = 0;
    PressRight(300 - 20);
    EXPECT_EQ("WhiteSlate cleared", Help());
    EXPECT_EQ(0, Inked(195, 150, 290, 240));
}

TEST_F(WhiteSlateTest, AStrokeCutShortByTheFocusOrTheMouseGoesOutFinished)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    WhiteSlateRecord *s = OpenSlate();
    HWND other = CreateWindowExA(0, kMainClass, "other", WS_POPUP | WS_VISIBLE, 700, 0, 50, 50, nullptr, nullptr,
                                 AppInstance, nullptr);
    ASSERT_TRUE(other);
    struct Case {
        const char *what;
        int moves;            // moves after the press
        size_t messages;      // what goes out, the last with the done flag
    } cases[] = {{"focus", 4, 1}, {"focus", 12, 2}, {"capture", 4, 1}, {"capture", 12, 2}};
    for (const Case &c : cases) {
        SetActiveWindow(s->frame);
        SetFocus(s->frame);
        ASSERT_EQ(s->frame, GetFocus());
        ClearQueue(ann);
        Mouse(WM_LBUTTONDOWN, 20, 60, MK_LBUTTON);
        for (int i = 1; i <= c.moves; i++)
            Mouse(WM_MOUSEMOVE, 20 + 10 * i, 60 + (i % 3) * 5, MK_LBUTTON);
        size_t before = Messages(ann).size();
        // A dialog that pops up takes the focus; another window the mouse.
        if (std::string(c.what) == "focus")
            SetFocus(other);
        else
            SetCapture(other);
        std::vector<Bytes> sent = Messages(ann);
        ASSERT_EQ(c.messages, sent.size()) << c.what << " " << c.moves << " (" << before << " before)";
        const Bytes &last = sent.back();
        // A short stroke goes out whole (its last point twice, as the end
        // of the drag); a longer one sends the eight points that end at
        // its last.
        if (last[0] == 1) {
            EXPECT_EQ(1, last[6]) << "done";
            EXPECT_EQ(size_t(c.moves + 2), PointsIn(last, 8));
        } else {
            EXPECT_EQ(1, last[2]) << "done";
            EXPECT_EQ(8u, PointsIn(last, 3));
        }
        EXPECT_FALSE(s->DrawingNow);
        EXPECT_NE(s->drawArea, GetCapture());
        ReleaseCapture();
    }
    DestroyWindow(other);
}

// The other button pressed in the middle of a drag ends the drag's draw
// first, as a release would: its last points go out before the next draw
// begins.
TEST_F(WhiteSlateTest, TheOtherButtonInADragEndsItsDrawFirst)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    ClearQueue(ann);
    Mouse(WM_LBUTTONDOWN, 20, 60, MK_LBUTTON);
    for (int i = 1; i <= 12; i++)
        Mouse(WM_MOUSEMOVE, 20 + 10 * i, 60 + (i % 3) * 5, MK_LBUTTON);
    ASSERT_EQ(1u, Messages(ann).size()) << "points 0-7";
    Mouse(WM_RBUTTONDOWN, 200, 150, MK_LBUTTON | MK_RBUTTON);
    std::vector<Bytes> sent = Messages(ann);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(2, sent[1][0]);
    EXPECT_EQ(1, sent[1][2]) << "done";
    EXPECT_EQ(8u, PointsIn(sent[1], 3));
    // The new draw ends with the release of either button.
    Mouse(WM_MOUSEMOVE, 210, 150, MK_LBUTTON | MK_RBUTTON);
    Mouse(WM_LBUTTONUP, 220, 150, MK_RBUTTON);
    sent = Messages(ann);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(1, sent[2][0]);
    EXPECT_EQ(1, sent[2][6]) << "done";
    EXPECT_EQ(3u, PointsIn(sent[2], 8));
    EXPECT_FALSE(OpenSlate()->DrawingNow);
    EXPECT_NE(OpenSlate()->drawArea, GetCapture());
}

// A peer's clear stops a local stroke before anything of it went out: its
// undo is not sent, for the peers would undo the draw before it.
TEST_F(WhiteSlateTest, TheUndoOfADrawThatNeverWentOutIsNotSent)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *bo = AddConnection("bo", "b.example", htonl(0x0A000002));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    Receive(bo, kJoin);
    Stroke(20, 60, 40);
    ClearQueue(ann);
    Mouse(WM_LBUTTONDOWN, 20, 100, MK_LBUTTON);
    for (int i = 1; i <= 4; i++)
        Mouse(WM_MOUSEMOVE, 20 + 10 * i, 100, MK_LBUTTON);
    Bytes clear = {1, 2, 1, 4, 3, 0, 1, 0x08, 0, 0, 0, 0, 0x30, 0x02, 0x7E, 0x01};
    for (int i = 0; i < 6; i++)
        clear.insert(clear.end(), {0x78, 0xEC, 0x78, 0xEC});
    Receive(bo, clear);
    EXPECT_EQ("WhiteSlate cleared by bo", Help());
    Mouse(WM_LBUTTONUP, 70, 100);
    PressRight(300 - 56);
    EXPECT_TRUE(Queue(ann).empty()) << "no undo";
    EXPECT_EQ("Freehand undone", Help()) << "the local undo still runs";

    // A draw whose start went out is undone at the peers as before.
    Stroke(20, 60, 140);
    ClearQueue(ann);
    PressRight(300 - 56);
    EXPECT_EQ(Wbdt(kUndo), Queue(ann));
}

// With a text entry open, Ctrl lends the drawing area the mouse only while
// it is down; a drag keeps the mouse through it.
TEST_F(WhiteSlateTest, CtrlReleasedInATextEntryGivesTheMouseBack)
{
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    WhiteSlateRecord *s = OpenSlate();
    SendMessageA(s->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 200));
    Mouse(WM_LBUTTONDOWN, 50, 100, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 50, 100);
    ASSERT_TRUE(s->DrawingNow) << "the entry is open";
    SendMessageA(s->frame, WM_KEYDOWN, VK_CONTROL, 0);
    EXPECT_EQ(s->drawArea, GetCapture());
    SendMessageA(s->frame, WM_KEYUP, VK_CONTROL, 0);
    EXPECT_NE(s->drawArea, GetCapture());
    EXPECT_TRUE(s->DrawingNow) << "the entry stays open";

    // A drag keeps the mouse it took itself, and goes on through Ctrl
    // (held down, the key repeats).
    SendMessageA(s->left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 20));
    Mouse(WM_LBUTTONDOWN, 50, 150, MK_LBUTTON);
    for (int i = 0; i < 3; i++)
        SendMessageA(s->frame, WM_KEYDOWN, VK_CONTROL, i ? 0x40000000 : 0);
    EXPECT_TRUE(s->DrawingNow);
    Mouse(WM_MOUSEMOVE, 55, 150, MK_LBUTTON);
    SendMessageA(s->frame, WM_KEYUP, VK_CONTROL, 0);
    EXPECT_EQ(s->drawArea, GetCapture());
    EXPECT_TRUE(s->DrawingNow);
    Mouse(WM_LBUTTONUP, 60, 150);
    EXPECT_NE(s->drawArea, GetCapture());
    EXPECT_EQ(3u, s->history.CurrentDraw->count) << "press, move and release";
}

TEST_F(WhiteSlateTest, APeerThatLeftCannotUndoItsDraws)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *bo = AddConnection("bo", "b.example", htonl(0x0A000002));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    // A leave from a peer that is not a member changes nothing.
    Receive(bo, kLeave);
    EXPECT_EQ("ann has joined the WhiteSlate session", Help());
    Bytes line = {1, 2, 0, 4, 2, 0, 1, 0x00, 20, 0, 50, 0, 120, 0, 50, 0};
    for (int i = 0; i < 6; i++)
        line.insert(line.end(), {0x78, 0xEC, 0x78, 0xEC});
    Receive(ann, line);
    EXPECT_EQ(RGB(0, 0, 0), Pixel(70, 50));
    // It leaves and comes back (or another peer gets its record): its undo
    // finds nothing of the old session.
    Receive(ann, kLeave);
    Receive(ann, kJoin);
    Receive(ann, kUndo);
    Settle();
    EXPECT_EQ(RGB(0, 0, 0), Pixel(70, 50));

    // A peer whose connection goes in the middle of a stroke: what it drew
    // stays, and no later owner of its record can undo it.
    Receive(bo, kJoin);
    Bytes stroke = {1, 2, 0, 1, 13, 0, 0, 0x00, 20, 0, 100, 0, 60, 0, 100, 0};
    for (int i = 0; i < 6; i++)
        stroke.insert(stroke.end(), {0x78, 0xEC, 0x78, 0xEC});
    Receive(bo, stroke);
    SendMessageA(WBSessionWindow, UM_WBPEERGONE, 0, (LPARAM)bo);
    Receive(bo, kUndo);
    Settle();
    EXPECT_EQ(RGB(0, 0, 0), Pixel(40, 100));
}

TEST_F(WhiteSlateTest, OpeningAgainRestoresAMinimisedFrame)
{
    HWND frame = OpenWhiteSlate(MainWindow);
    ASSERT_NE(nullptr, frame);
    ShowWindow(frame, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(frame));
    EXPECT_EQ(frame, OpenWhiteSlate(MainWindow));
    EXPECT_FALSE(IsIconic(frame)) << "the frame has no caption to restore it by";
}

TEST_F(WhiteSlateTest, OpeningRepaintsNoOtherWindowAndACornerLeavesNoHintPending)
{
    // The opening clear comes before the drawing area exists.
    HWND other = CreateWindowExA(0, kMainClass, "other", WS_POPUP | WS_VISIBLE, 700, 0, 50, 50, nullptr, nullptr,
                                 AppInstance, nullptr);
    ASSERT_TRUE(other);
    UpdateWindow(other);
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    RECT dirty;
    EXPECT_FALSE(GetUpdateRect(other, &dirty, FALSE)) << "another window was invalidated";
    DestroyWindow(other);

    WhiteSlateRecord *s = OpenSlate();
    s->hintPending = FALSE;
    s->hintHeld = TRUE;
    SendMessageA(s->corners[3], WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    EXPECT_FALSE(s->hintPending) << "only the strips, the help line and the option strip make it pending";
    EXPECT_FALSE(s->hintHeld);
}

TEST_F(WhiteSlateTest, AMemberThatMissedADrawsStartGetsNoneOfItsLaterMessages)
{
    ConnectionRecord *ann = AddConnection("ann", "a.example", htonl(0x0A000001));
    ConnectionRecord *bo = AddConnection("bo", "b.example", htonl(0x0A000002));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    Receive(ann, kJoin);
    Receive(bo, kJoin);
    ClearQueue(ann);
    ClearQueue(bo);
    // Bo's queue is too full for the start when the ninth point comes.
    bo->sendUsed = bo->sendCapacity - 30;
    Mouse(WM_LBUTTONDOWN, 20, 80, MK_LBUTTON);
    for (int i = 1; i <= 8; i++)
        Mouse(WM_MOUSEMOVE, 20 + 5 * i, 80, MK_LBUTTON);
    ClearQueue(bo); // it drains again
    for (int i = 9; i <= 20; i++)
        Mouse(WM_MOUSEMOVE, 20 + 5 * i, 80, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 20 + 5 * 20, 80);
    EXPECT_EQ(3u, Messages(ann).size()) << "start, more points, the last batch";
    EXPECT_TRUE(Queue(bo).empty()) << "points that would join bo's previous draw of ours";
    PressRight(300 - 56);
    EXPECT_EQ(4u, Messages(ann).size());
    EXPECT_EQ(kUndo, Messages(ann).back());
    EXPECT_TRUE(Queue(bo).empty()) << "nor its undo";

    // The next draw starts afresh for everyone.
    ClearQueue(ann);
    Stroke(20, 60, 120);
    EXPECT_EQ(Messages(ann), Messages(bo));
    EXPECT_FALSE(Messages(bo).empty());
}

TEST_F(WhiteSlateTest, ABurstOfOlderJoinsShowsOneBoxOutsideTheReader)
{
    ConnectionRecord *old = AddConnection("old", "o.example", htonl(0x0A000003));
    ASSERT_NE(nullptr, OpenWhiteSlate(MainWindow));
    UINT_PTR closer = box_closer::Start("Older WhiteSlate detected.");
    auto pump = [](DWORD ms, size_t enough) {
        DWORD until = GetTickCount() + ms;
        MSG m;
        while (GetTickCount() < until && box_closer::Boxes().size() < enough) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            Sleep(10);
        }
    };
    for (int i = 0; i < 20; i++)
        Receive(old, {3, 1, 0});
    EXPECT_TRUE(box_closer::Boxes().empty()) << "no box inside the handling of the join";
    pump(2000, 100);
    ASSERT_EQ(1u, box_closer::Boxes().size());
    EXPECT_EQ("old is running an older version of WhiteSlate.  Please advise them that they must upgrade before "
              "they can WhiteSlate with you.",
              box_closer::Boxes()[0]);
    EXPECT_FALSE(wb::IsMember(&WBSessionList, old));
    // Once it is closed, the next older join is boxed again.
    Receive(old, {3, 1, 0});
    pump(2000, 2);
    box_closer::Stop(closer);
    EXPECT_EQ(2u, box_closer::Boxes().size());
}

} // namespace
