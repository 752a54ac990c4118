// The peer pane as a window: fed through its chat window, read back with
// WM_GETTEXT as a standard control is, resized, scrolled and painted.
#include "base/core/colors.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "chat/text_pane.h"
#include "shell/classes.h"
#include "shell/mainwnd.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

const char kChatClass[] = "TextPaneTestChat";

// Puts a real peer pane, with its own connection and text records, into a bare chat window. Tests
// feed it through that window, then check its messages against the TextRecord.
class PeerPane : public testing::Test {
protected:
    void SetUp() override
    {
        // These globals are set before the pane is made. The fixed cell of 8 by 15 pixels gives
        // the tests their pixel numbers: 20 columns are 160 pixels, 5 rows are 75.
        AppInstance = GetModuleHandleA(nullptr);
        ChatFont = nullptr;
        ChatCharWidth = 8;
        ChatLineHeight = 15;
        UseRemoteColors = 1;
        WNDCLASSEXA info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        // A window class lasts as long as the process and cannot be registered twice, so later
        // tests find it here and skip the registration.
        if (!GetClassInfoExA(AppInstance, "MirvakRmtTxt", &info)) {
            ASSERT_TRUE(RegisterWindowClass("MirvakRmtTxt", RmtTxtWndProc, CS_HREDRAW | CS_VREDRAW, 1, nullptr,
                                            (HBRUSH)GetStockObject(WHITE_BRUSH)));
        }
        if (!GetClassInfoExA(AppInstance, kChatClass, &info)) {
            ASSERT_TRUE(RegisterWindowClass(kChatClass, DefWindowProcA, 0, 1, nullptr,
                                            (HBRUSH)GetStockObject(WHITE_BRUSH)));
        }
        record = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
        ASSERT_NE(nullptr, record);
        record->text = AllocTextRecord(4096, START_TEXT_COLOR);
        ASSERT_NE(nullptr, record->text);
        chat = CreateWindowExA(0, kChatClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                               AppInstance, nullptr);
        ASSERT_NE(nullptr, chat);
        record->window = chat;
        SetWindowLongPtrA(chat, WND_LONG_OFFSET(0), (LONG_PTR)record);
        record->pane = CreatePeerPane(chat, record);
        ASSERT_NE(nullptr, record->pane);
        pane = record->pane;
        EXPECT_EQ(ID_PEER_PANE, GetDlgCtrlID(pane));
        EXPECT_TRUE(GetWindowLongA(pane, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    }

    // Runs even when an ASSERT ended SetUp early, hence the null checks. The window goes first and
    // takes the pane with it, so no pane is left to use the text record once that is freed.
    void TearDown() override
    {
        if (chat)
            DestroyWindow(chat);
        if (record) {
            TextRecord *t = Text();
            FreeTextRecord(&t);
            FreeGlobalMem(&record);
        }
    }

    TextRecord *Text() { return (TextRecord *)record->text; }

    // Sizes the pane so its client area holds columns x rows cells.
    void SizeInCells(int columns, int rows)
    {
        RECT window, client;
        MoveWindow(pane, 0, 0, 300, 300, FALSE); // frame sizes are read off a real size
        GetWindowRect(pane, &window);
        GetClientRect(pane, &client);
        int extraX = (window.right - window.left) - client.right;
        int extraY = (window.bottom - window.top) - client.bottom;
        MoveWindow(pane, 0, 0, columns * ChatCharWidth + extraX, rows * ChatLineHeight + extraY, TRUE);
        GetClientRect(pane, &client);
        ASSERT_EQ(columns * ChatCharWidth, client.right);
        // MoveWindow delivers its size message before it returns, so the new column count is
        // already in place.
        ASSERT_EQ((uint32_t)columns, Text()->columns);
    }

    void Feed(const std::string &bytes, PaneSpeechFeed feed = nullptr)
    {
        for (unsigned char b : bytes)
            RemoteOnChar(chat, b, 1, feed);
    }

    std::string Read()
    {
        LRESULT length = SendMessageA(pane, WM_GETTEXTLENGTH, 0, 0);
        // WM_GETTEXTLENGTH leaves out the NUL, so one more byte is added. The 'x' filling makes a
        // missing terminator show up in the check of buf[got].
        std::vector<char> buf(length + 1, 'x');
        LRESULT got = SendMessageA(pane, WM_GETTEXT, buf.size(), (LPARAM)buf.data());
        EXPECT_EQ(length, got);
        EXPECT_EQ(0, buf[got]);
        return std::string(buf.data(), got);
    }

    ConnectionRecord *record = nullptr;
    HWND chat = nullptr;
    HWND pane = nullptr;
};

TEST_F(PeerPane, ShowsWhatWasFedAndReWrapsOnResize)
{
    SizeInCells(20, 10);
    // "hello world, this is" is exactly 20 characters and fills the row. At 10 columns "hello
    // world," would need 12, so "world," moves down whole, while "this is a" fits with 9.
    Feed("hello world, this is a pane\r\xff end");
    // A space that meets a full row starts the next one.
    const std::string wide = "hello world, this is\r\n a pane\r\n\xff end";
    EXPECT_EQ(wide, Read());
    SizeInCells(10, 10);
    EXPECT_EQ("hello\r\nworld,\r\nthis is a\r\npane\r\n\xff end", Read());
    // Widening gives back the exact first text, space included: the wrap is made anew from the
    // kept bytes, not from the narrow rows.
    SizeInCells(20, 10);
    EXPECT_EQ(wide, Read());
    // Like a standard control, a short buffer gets what fits and a NUL.
    char small[6];
    EXPECT_EQ(5, SendMessageA(pane, WM_GETTEXT, sizeof(small), (LPARAM)small));
    EXPECT_STREQ("hello", small);
}

std::vector<int> Heard;
void RecordSpeech(void *context, int byte)
{
    (void)context;
    Heard.push_back(byte);
}

TEST_F(PeerPane, SpeechHearsReceivedBytesButNotTheReplay)
{
    SizeInCells(20, 10);
    Heard.clear();
    // The backspace reaches the listener as TEXT_SPEECH_UNFEED and not as a byte, in its place
    // between 'k' and '!'.
    Feed("ok\b!", RecordSpeech);
    EXPECT_EQ((std::vector<int>{'o', 'k', TEXT_SPEECH_UNFEED, '!'}), Heard);
    // The resize replays the history at the new width. The listener must not hear that, so the
    // count stays at 4.
    SizeInCells(12, 10);
    EXPECT_EQ(4u, Heard.size());
    EXPECT_EQ("o!", Read());
}

TEST_F(PeerPane, FirstColourRecoloursTheWholePaneAndLaterOnesMarkTheText)
{
    SizeInCells(20, 10);
    Feed("ab");
    // The first colour becomes the base: it goes over every cell of the grid, written or not, and
    // sets the record's flag 2.
    SetPeerPaneColor(chat, 0x1C);
    TextRecord *t = Text();
    EXPECT_TRUE(record->flags & 2);
    EXPECT_EQ(0x1C, TextBaseColor(t));
    for (uint32_t i = 0; i < t->size; i++)
        ASSERT_EQ(0x1C, t->colours[i]);
    SetPeerPaneColor(chat, 0x2A);
    Feed("c");
    EXPECT_EQ(0x2A, t->colours[2]);
    // "abc" still fits in the first row of 7, so cells 0 and 2 hold the same letters after the
    // replay, which has to bring back both colours.
    SizeInCells(7, 10);
    // The text from before the first colour is still there, in its colour.
    EXPECT_EQ("abc", Read());
    EXPECT_EQ(0x1C, t->colours[0]);
    EXPECT_EQ(0x2A, t->colours[2]);
}

TEST_F(PeerPane, ScrollingFollowsTheCursorAndTheScrollBar)
{
    ShowWindow(chat, SW_SHOWNOACTIVATE);
    SizeInCells(20, 5);
    TextRecord *t = Text();
    // Thirty lines in five rows push the cursor below the view. The pane has to follow until the
    // cursor's whole row, 15 pixels, lies inside the client area.
    for (int i = 0; i < 30; i++)
        Feed("line\r");
    EXPECT_GT(t->vScrollPos, 0u);
    EXPECT_EQ((int)t->vScrollPos, GetScrollPos(pane, SB_VERT));
    uint32_t top = t->cursorRow * 15;
    EXPECT_LE(t->vScrollPos, top);
    EXPECT_LE(top + 15, t->vScrollPos + t->clientHeight);
    // The grid has 4096 / 20 = 204 whole rows, 3060 pixels; less the 75 in view, the last position
    // is 2985.
    EXPECT_EQ((4096u / 20) * 15 - 75, t->vScrollMax);

    // Each step starts where the one before ended. A page is the client's 75 pixels, so 15 goes to
    // 90. The thumb message carries position 0, but no thumb is being dragged and 90 stays. At
    // either end a further line changes nothing; the unsigned position must not wrap below 0.
    struct Step {
        int request;
        uint32_t pos;
    } steps[] = {
        {SB_TOP, 0}, {SB_LINEDOWN, 15}, {SB_PAGEDOWN, 90}, {SB_THUMBTRACK, 90}, {SB_LINEUP, 75},
        {SB_PAGEUP, 0}, {SB_LINEUP, 0}, {SB_BOTTOM, t->vScrollMax}, {SB_LINEDOWN, t->vScrollMax},
    };
    for (const Step &s : steps) {
        SendMessageA(pane, WM_VSCROLL, MAKEWPARAM(s.request, 0), 0);
        EXPECT_EQ(s.pos, t->vScrollPos) << "request " << s.request;
        EXPECT_EQ((int)s.pos, GetScrollPos(pane, SB_VERT)) << "request " << s.request;
    }
}

// What a pane holds and shows, for comparing two ways of feeding it.
struct PaneState {
    std::string grid, colours, history, text;
    uint32_t row, column, scroll;
    int bar;
    std::vector<int> heard;
    bool operator==(const PaneState &o) const
    {
        return grid == o.grid && colours == o.colours && history == o.history && text == o.text &&
               row == o.row && column == o.column && scroll == o.scroll && bar == o.bar && heard == o.heard;
    }
};

TEST_F(PeerPane, ARunShowsExactlyWhatItsBytesShowOneByOne)
{
    ShowWindow(chat, SW_SHOWNOACTIVATE);
    SizeInCells(12, 6);
    TextRecord *t = Text();
    auto state = [&] {
        PaneState s;
        s.grid.assign((const char *)t->grid, t->size);
        s.colours.assign((const char *)t->colours, t->size);
        s.history.assign((const char *)t->history, t->used);
        s.text = Read();
        s.row = t->cursorRow;
        s.column = t->cursorColumn;
        s.scroll = t->vScrollPos;
        s.bar = GetScrollPos(pane, SB_VERT);
        s.heard = Heard;
        return s;
    };
    auto reset = [&] {
        // ClearTextPane keeps the current colour, so it is set back by hand; both ways of feeding
        // must begin from the same state.
        t->colour = START_TEXT_COLOR;
        ClearTextPane(pane, t, START_TEXT_COLOR);
        Heard.clear();
    };
    std::string flood;
    // Eight letters and a space, over and over: two such words do not fit in 12 columns, so 700
    // bytes take 78 rows in a view of 6.
    for (int i = 0; i < 700; i++)
        flood += (i % 9 == 8) ? ' ' : char('a' + i % 26);
    const std::string cases[] = {
        "hello world",
        "one two three four five six seven\reight",
        "tab\tand\bback\x7f del\x1b after clear\xff\xff end",
        flood,                        // past the history's end and the last row
        flood + "\x1b" + flood + "\r\n",
    };
    for (const std::string &bytes : cases) {
        reset();
        Feed(bytes, RecordSpeech);
        PaneState oneByOne = state();
        reset();
        RemoteOnText(chat, (const uint8_t *)bytes.data(), bytes.size(), RecordSpeech);
        EXPECT_TRUE(state() == oneByOne) << bytes.substr(0, 40);
    }
}

TEST_F(PeerPane, ARunRepaintsOnlyTheCellsItChanged)
{
    ShowWindow(chat, SW_SHOWNOACTIVATE);
    SizeInCells(20, 5);
    // Leaves the cursor at the start of row 1. UpdateWindow then empties the update region, so the
    // rectangle read below comes from the run alone.
    Feed("x\r");
    UpdateWindow(pane);
    RemoteOnText(chat, (const uint8_t *)"abc\rde", 7, nullptr);
    RECT dirty;
    ASSERT_TRUE(GetUpdateRect(pane, &dirty, FALSE));
    // Rows 1 and 2 changed, from y = 15 to 45, three cells of 8 pixels wide; row 0 stays valid.
    EXPECT_EQ(0, dirty.left);
    EXPECT_EQ(15, dirty.top);
    EXPECT_EQ(3 * 8, dirty.right);
    EXPECT_EQ(3 * 15, dirty.bottom);
    // A run that scrolls repaints the whole pane, once.
    UpdateWindow(pane);
    std::string lines;
    for (int i = 0; i < 8; i++)
        lines += "line\r";
    RemoteOnText(chat, (const uint8_t *)lines.data(), lines.size(), nullptr);
    RECT client;
    GetClientRect(pane, &client);
    ASSERT_TRUE(GetUpdateRect(pane, &dirty, FALSE));
    EXPECT_TRUE(EqualRect(&client, &dirty));
    EXPECT_EQ((int)Text()->vScrollPos, GetScrollPos(pane, SB_VERT));
    EXPECT_GT(Text()->vScrollPos, 0u);
}

// The colour of a pixel in the middle of cell 0 once the pane is drawn.
COLORREF CellPixel(const TextRecord *t)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT area = {0, 0, 64, 32};
    FillRect(dc, &area, (HBRUSH)GetStockObject(BLACK_BRUSH));
    DrawTextPane(dc, t, &area);
    COLORREF pixel = GetPixel(dc, 4, 7);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixel;
}

TEST_F(PeerPane, PaintsPeerColoursOnlyWhenRemoteColoursAreOn)
{
    SizeInCells(20, 5);
    SetPeerPaneColor(chat, 0x1C); // text 12 blue on background 1 dark red
    // A space draws no glyph, so the pixel in the middle of its cell is pure background.
    Feed(" ");
    const ColorRgb &back = ColorTable[1];
    EXPECT_EQ(RGB(back.red, back.green, back.blue), CellPixel(Text()));
    // On screen too, through the pane's own painting.
    ShowWindow(chat, SW_SHOWNOACTIVATE);
    UpdateWindow(chat);
    HDC dc = GetDC(pane);
    EXPECT_EQ(RGB(back.red, back.green, back.blue), GetPixel(dc, 4, 7));
    ReleaseDC(pane, dc);
    UseRemoteColors = 0;
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), CellPixel(Text()));
}

TEST_F(PeerPane, ClearingKeepsTheCurrentColourForWhatFollows)
{
    SizeInCells(20, 5);
    SetPeerPaneColor(chat, 0x1C);
    // The base stays 0x1C, being the first colour, while 0x2A becomes the current one. Clearing
    // fills the cells with the base, but the 'x' fed afterwards is 0x2A, and keeps it when the
    // resize replays the history.
    SetPeerPaneColor(chat, 0x2A);
    Feed("gone");
    TextRecord *t = Text();
    ClearTextPane(pane, t, TextBaseColor(t));
    EXPECT_EQ("", Read());
    EXPECT_EQ(0x1C, t->colours[0]);
    Feed("x");
    SizeInCells(9, 5);
    EXPECT_EQ("x", Read());
    EXPECT_EQ(0x2A, t->colours[0]);
}

TEST_F(PeerPane, BuffersAreReplacedWholeOrNotAtAll)
{
    TextRecord *t = Text();
    // A size this small is refused, and a refusal leaves the old buffers in place, still 4096.
    EXPECT_FALSE(ReplaceTextBuffers(t, 4));
    EXPECT_EQ(4096u, t->size);
    ASSERT_TRUE(ReplaceTextBuffers(t, 1024));
    EXPECT_EQ(1024u, t->size);
    ClearTextPane(pane, t, START_TEXT_COLOR);
    SizeInCells(20, 5);
    Feed("fresh");
    EXPECT_EQ("fresh", Read());
}

// A drop-files block as the shell builds it, with one file.
HGLOBAL MakeDrop(const std::string &path)
{
    // GHND zeroes the block, so the two extra bytes are the NUL after the name and the empty name
    // that ends the list, and fWide stays 0 for single-byte names. The receiver has to free the
    // block.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    DROPFILES *files = (DROPFILES *)GlobalLock(block);
    files->pFiles = sizeof(DROPFILES);
    CopyMemory((char *)files + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(block);
    return block;
}

TEST_F(PeerPane, EveryDropIsFinishedWhateverTheNameLength)
{
    // The second path has 403 characters, well over MAX_PATH (260).
    for (const std::string &path : {std::string("C:\\notes.txt"), "C:\\" + std::string(400, 'n')}) {
        HGLOBAL drop = MakeDrop(path);
        SendMessageA(pane, WM_DROPFILES, (WPARAM)drop, 0);
        EXPECT_EQ(0u, GlobalSize(drop)) << path.size(); // freed by DragFinish
    }
}

} // namespace
