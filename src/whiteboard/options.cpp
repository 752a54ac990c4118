// The option strip under the drawing area and the two pop-up windows that
// show the text menus, the colours, the clear options and the symbol key.
#include <windowsx.h>

#include <cstring>
#include <initializer_list>

#include "base/core/colors.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "whiteboard/whiteboard.h"
#include "whiteboard/whiteboard_res.h"
#include "whiteboard/whiteslate.h"

using namespace wb;

namespace {

// Left edges of the faces in the SKIN_TOOLS bitmap. They sit in adjacent columns 32 pixels wide:
// 384 + 32 = 416 and 416 + 32 = 448.
enum { FACE_BUTTON = 384, FACE_SWITCH_ON = 416, FACE_SWITCH_OFF = 448 };

// Flat colours that DrawSwitch uses in place of the bitmap faces when Stretchable is false.
const COLORREF kSwitchOn = RGB(24, 132, 24), kSwitchOff = RGB(8, 33, 99);

// Returns a reference, so a write to selected or marks through it changes the slate's own list.
// The index is not checked; callers that may hold -1 have to test it first.
OptionList &ListOf(WhiteSlateRecord *s, int index) { return s->lists->lists[index]; }

int StripList() { return ToolList(WBTools.CurrentTool); }

void Fill(HDC dc, const RECT &r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

RECT ItemRect(const OptionList &l, int i)
{
    const wb::Rect &r = l.items[i];
    return RECT{r.left, r.top, r.right, r.bottom};
}

// The switch face is a 32 by 16 piece taken from row 8 of its column and stretched to the item's
// rectangle. The caption is black when the switch is on and white when it is off, over either kind
// of background.
void DrawSwitch(HDC dc, WhiteSlateRecord *s, const RECT &r, BOOL on, UINT caption)
{
    if (Stretchable) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s->skins[SKIN_TOOLS]);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem,
                   on ? FACE_SWITCH_ON : FACE_SWITCH_OFF, 8, 32, 16, SRCCOPY);
        // The skin bitmap belongs to the slate and is used again on the next paint, so it is taken
        // out of the memory DC before that DC is deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        Fill(dc, r, on ? kSwitchOn : kSwitchOff);
    }
    DrawWBText(dc, LoadResString(caption), (r.left + r.right) / 2, r.top + 2, 11, "Courier New", TRUE,
               on ? RGB(0, 0, 0) : RGB(255, 255, 255), TA_CENTER);
}

// Draws the sample on a button: for brushes, items 0 to 3 are squares and items from 4 up are
// circles; for the other lists it is a horizontal bar whose thickness comes from the item number.
void DrawPreview(HDC dc, int list, int i, const RECT &r)
{
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (list == LIST_BRUSHES) {
        static const int half[4] = {1, 3, 6, 10};
        // Circles start at the second size: item 4 gives half[1] = 3, item 6 gives half[3] = 10.
        // The GDI calls leave out the right and bottom edge, hence the + 1: h = 3 covers 7 pixels
        // centred on cx.
        int h = half[i <= 3 ? i : i - 3];
        if (i >= 4)
            Ellipse(dc, cx - h, cy - h, cx + h + 1, cy + h + 1);
        else
            Rectangle(dc, cx - h, cy - h, cx + h + 1, cy + h + 1);
    } else {
        static const int bar[4] = {2, 4, 8, 16};
        // The bottom is computed from the top plus the full thickness, so the bar is exactly
        // bar[i] high: item 1 runs from cy - 2 to cy + 2.
        RECT b = {r.left + 4, cy - bar[i] / 2, r.right - 4, cy - bar[i] / 2 + bar[i]};
        FillRect(dc, &b, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// Redraws the whole strip from the current tool's list: selected decides which button is down or
// which menu heading is white, and marks decide the switches. Handlers therefore only change the
// list and invalidate the window.
void PaintOptionStrip(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    int index = StripList();
    OptionList &l = ListOf(s, index);
    RECT all = {0, 0, l.width, l.height};
    Fill(dc, all, RGB(165, 140, 115));
    if (index == LIST_TEXT) {
        DrawSwitch(dc, s, ItemRect(l, ITEM_TEXT_BACKGROUND), l.marks[ITEM_TEXT_BACKGROUND] != 0, IDS_WB_CAPTION_FILL);
        // The menu headings are items 1 to 3, so the caption for item i is at i - 1.
        const UINT captions[3] = {IDS_WB_CAPTION_FONT, IDS_WB_CAPTION_SIZE, IDS_WB_CAPTION_STYLE};
        for (int i = 1; i <= 3; i++) {
            RECT r = ItemRect(l, i);
            Fill(dc, r, l.selected == i ? RGB(255, 255, 255) : RGB(192, 192, 192));
            FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
            // The caption is centred 6 pixels left of the middle to leave room for the arrow,
            // which takes up the stretch from 14 to 6 pixels before the right edge.
            DrawWBText(dc, LoadResString(captions[i - 1]), (r.left + r.right) / 2 - 6, 2, 11, "Courier New", TRUE,
                       RGB(0, 0, 0), TA_CENTER);
            POINT arrow[3] = {{r.right - 14, 6}, {r.right - 6, 6}, {r.right - 10, 10}};
            HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Polygon(dc, arrow, 3);
            SelectObject(dc, old);
        }
    } else {
        // The brush list has buttons only. The other lists have four buttons followed by the
        // trails switch, and the shapes list has a fill switch as well.
        int buttons = index == LIST_BRUSHES ? BRUSH_SHAPE_COUNT : 4;
        for (int i = 0; i < buttons; i++) {
            RECT r = ItemRect(l, i);
            DrawToolFace(dc, s, FACE_BUTTON, l.selected == i, r.left, r.top);
            DrawPreview(dc, index, i, r);
        }
        if (index != LIST_BRUSHES)
            DrawSwitch(dc, s, ItemRect(l, ITEM_TRAILS), l.marks[ITEM_TRAILS] != 0, IDS_WB_CAPTION_TRAILS);
        if (index == LIST_SHAPES)
            DrawSwitch(dc, s, ItemRect(l, ITEM_FILL), l.marks[ITEM_FILL] != 0, IDS_WB_CAPTION_FILL);
    }
    EndPaint(hwnd, &ps);
}

// Font, size and style names are found by adding the entry number to a base, so their string ids
// must be consecutive and in list order. The default case serves the key list, where the entry
// number plays no part.
UINT EntryName(int list, int i)
{
    switch (list) {
    case LIST_FONTS: return IDS_WB_FONT_BASE + i;
    case LIST_SIZES: return IDS_WB_SIZE_BASE + i;
    case LIST_STYLES: return IDS_WB_STYLE_BASE + i;
    case LIST_CLEAR: return i == ITEM_WARN_ON_CLEAR ? IDS_WB_CAPTION_WARN : IDS_WB_CAPTION_COLOUR_CLEAR;
    default: return IDS_WB_CAPTION_SHOW_KEY;
    }
}

// Shared painter for both pop-up windows. A negative list draws nothing, but BeginPaint and
// EndPaint still run, because without them the window would stay invalid and keep getting
// WM_PAINT.
void PaintList(HWND hwnd, int list, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (list >= 0) {
        OptionList &l = ListOf(s, list);
        RECT all = {0, 0, l.width, l.height};
        Fill(dc, all, RGB(192, 192, 192));
        for (uint32_t i = 0; i < l.count; i++) {
            RECT r = ItemRect(l, int(i));
            if (list == LIST_COLOURS) {
                // Colour cells map one to one onto ColorTable, so the list must not hold more
                // entries than the table.
                const ColorRgb &c = ColorTable[i];
                Fill(dc, r, RGB(c.red, c.green, c.blue));
                if (l.selected == int(i))
                    FrameRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
                continue;
            }
            if (l.selected == int(i))
                Fill(dc, r, RGB(255, 255, 255));
            // Two states show at once: the white bar is the entry under the mouse (selected),
            // while black text instead of grey means that the entry's mark is set.
            DrawWBText(dc, LoadResString(EntryName(list, int(i))), r.left + 4, r.top + 2, 11, "Courier New", TRUE,
                       l.marks[i] ? RGB(0, 0, 0) : RGB(96, 96, 96), TA_LEFT);
        }
        // Drawn last so that the entry backgrounds cannot cover the border.
        FrameRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
    EndPaint(hwnd, &ps);
}

void ShowListWindow(HWND window, const OptionList &l, int x, int y)
{
    // The window takes its size from the list, since one window shows lists of different sizes.
    // SWP_NOACTIVATE leaves the active window as it is.
    SetWindowPos(window, HWND_TOP, x, y, l.width, l.height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void OpenKeyPopup(WhiteSlateRecord *s)
{
    // Called on each mouse move over the font entry that opens it. Without this test every move
    // would clear the highlight and place the window again.
    if (s->KeyPopup == LIST_KEY)
        return;
    RECT fonts;
    GetWindowRect(s->popup, &fonts);
    ListOf(s, LIST_KEY).selected = -1;
    // The key window overlaps the font menu's lower right corner. With that corner at (300, 400)
    // it opens at (292, 384).
    ShowListWindow(s->keyPopup, ListOf(s, LIST_KEY), fonts.right - 8, fonts.bottom - 16);
    s->KeyPopup = LIST_KEY;
}

void CloseKeyPopup(WhiteSlateRecord *s)
{
    ShowWindow(s->keyPopup, SW_HIDE);
    s->KeyPopup = -1;
}

// Clears the highlighted heading once a menu is finished. It is limited to the text tool because
// in the other lists selected is the lasting choice of button.
void EndTextMenu(WhiteSlateRecord *s)
{
    if (WBTools.CurrentTool == TOOL_TEXT) {
        ListOf(s, LIST_TEXT).selected = -1;
        InvalidateRect(s->option, nullptr, FALSE);
    }
}

// OpenPopup reads the heading from the text list's selected field, so callers must store it there
// before they call this. The rectangle is in screen coordinates, as the pop-up's position needs.
void TextMenuOpen(WhiteSlateRecord *s)
{
    RECT r;
    GetWindowRect(s->option, &r);
    OpenPopup(s, LIST_TEXT, r);
}

// ---- option strip -------------------------------------------------------

void OptionOnMouseMove(HWND hwnd, WhiteSlateRecord *s, WPARAM keys, int x, int y)
{
    SetCursor(SlateCursor(s, s->arrow));
    s->hintPending = TRUE;
    s->hintHeld = FALSE;
    // Plain hovering changes no selection; the rest applies only while a button is held and
    // dragged.
    if (!(keys & (MK_LBUTTON | MK_RBUTTON)))
        return;
    HWND capture = GetCapture();
    // A pop-up that already holds the mouse keeps it; the SetCapture below would otherwise pull it
    // back to the strip.
    BOOL popupHolds = capture == s->popup || capture == s->keyPopup;
    int index = StripList();
    OptionList &l = ListOf(s, index);
    int item = HitItem(l, x, y);
    // Off the items the strip gives up the mouse, so that the window under the pointer can receive
    // the drag. The selection stays as it was.
    if (item < 0) {
        if (capture == hwnd)
            ReleaseCapture();
        return;
    }
    if (!popupHolds)
        SetCapture(hwnd);
    int before = l.selected;
    l.selected = item;
    // Only entering a different heading opens a menu. Otherwise each small move within one heading
    // would hide and show the pop-up again.
    if (index == LIST_TEXT && item != before && item >= ITEM_MENU_FONT)
        TextMenuOpen(s);
    if (item != before)
        InvalidateRect(hwnd, nullptr, FALSE);
}

void OptionOnButtonDown(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    s->pressMark = TRUE;
    StopLocalDraw(s);
    int index = StripList();
    OptionList &l = ListOf(s, index);
    int item = HitItem(l, x, y);
    // A press between items keeps the old selection. ApplyOption is given no item number, so the
    // choice has to be in the list before it is called below.
    if (item >= 0)
        l.selected = item;
    if (index == LIST_TEXT && item >= ITEM_MENU_FONT) {
        TextMenuOpen(s);
        // OpenPopup can return without opening anything, so the mouse is handed over only when a
        // list is really open.
        if (s->OpenPopupList >= 0)
            SetCapture(s->popup);
    }
    HelpIds help = ApplyOption(s->lists, &WBTools);
    if (help.id1)
        SetWBHelp(help.id1, help.id2);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OptionOnButtonUp(HWND hwnd, WhiteSlateRecord *s)
{
    s->pressMark = FALSE;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // A release that reaches the strip was not made on a pop-up, so open menus close without
    // applying a choice.
    HidePopups(s);
    EndTextMenu(s);
}

} // namespace

// Draws one line with its top at y; align decides whether x is the left edge or the centre. The
// text colour, transparent background and alignment stay set on the DC afterwards.
void DrawWBText(HDC dc, const char *text, int x, int y, int height, const char *face, BOOL bold, COLORREF colour,
                UINT align)
{
    // A negative height asks for character height rather than cell height, so 11 means 11 pixels
    // without the internal leading.
    HFONT font = CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    SetTextAlign(dc, align | TA_TOP | TA_NOUPDATECP);
    TextOutA(dc, x, y, text, lstrlenA(text));
    // The font must be out of the DC before it is deleted, and as it is created on every call,
    // leaving it undeleted would leak a GDI object per text.
    SelectObject(dc, old);
    DeleteObject(font);
}

// Copies a 32 by 32 face. The pressed version lies directly below the normal one, so faceX 384
// with down set reads from (384, 32).
void DrawToolFace(HDC dc, WhiteSlateRecord *s, int faceX, BOOL down, int x, int y)
{
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s->skins[SKIN_TOOLS]);
    BitBlt(dc, x, y, 32, 32, mem, faceX, down ? 32 : 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Call after the tool changes, to fit the strip to the new list. The strip is hidden and its
// parent area repainted at once, so a smaller strip leaves no trace of a larger one.
void LayoutOptionStrip(WhiteSlateRecord *s)
{
    ShowWindow(s->option, SW_HIDE);
    InvalidateRect(s->bottom, nullptr, FALSE);
    UpdateWindow(s->bottom);
    int index = StripList();
    int y = 4;
    // Shapes take over the selection of the line list, so both tools start with the same button
    // down.
    if (index == LIST_SHAPES)
        ListOf(s, LIST_SHAPES).selected = ListOf(s, LIST_LINES).selected;
    if (index == LIST_TEXT) {
        ListOf(s, LIST_TEXT).selected = -1;
        y = 12;
    }
    const OptionList &l = ListOf(s, index);
    SetWindowPos(s->option, nullptr, 53, y, l.width, l.height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(s->option, nullptr, FALSE);
}

// Both windows are hidden and both fields set to -1, the value that means no list is open. Calling
// it with nothing open does no harm, and code that still needs the open list must save it first.
void HidePopups(WhiteSlateRecord *s)
{
    ShowWindow(s->popup, SW_HIDE);
    ShowWindow(s->keyPopup, SW_HIDE);
    s->OpenPopupList = -1;
    s->KeyPopup = -1;
}

// Opens the list for kind beside r, the opener's rectangle in screen coordinates. Text menus go
// above it, colours to its right and the clear options to its left. An earlier pop-up is closed
// first, even if nothing new opens.
void OpenPopup(WhiteSlateRecord *s, int kind, RECT r)
{
    HidePopups(s);
    int list = -1, x = 0, y = 0;
    if (kind == LIST_TEXT) {
        int menu = ListOf(s, LIST_TEXT).selected;
        static const int lists[4] = {-1, LIST_FONTS, LIST_SIZES, LIST_STYLES};
        static const int offsets[4] = {0, 24, 132, 232};
        // The range test guards the two tables above, which are indexed by heading. For heading 2
        // and a strip at left 100, the menu opens at x = 100 + 132 = 232.
        if (menu < ITEM_MENU_FONT || menu > ITEM_MENU_STYLE)
            return;
        list = lists[menu];
        x = r.left + offsets[menu];
        y = r.top - ListOf(s, list).height;
        ListOf(s, list).selected = -1;
    } else if (kind == LIST_COLOURS) {
        list = LIST_COLOURS;
        x = r.right;
        y = r.top;
    } else if (kind == LIST_CLEAR) {
        list = LIST_CLEAR;
        OptionList &l = ListOf(s, LIST_CLEAR);
        // The marks are copied from WBTools at each opening, so the entries show the present
        // settings even if these changed elsewhere.
        l.marks[ITEM_WARN_ON_CLEAR] = WBTools.WarnOnClear;
        l.marks[ITEM_COLOUR_CLEARING] = WBTools.ColourClearing;
        l.selected = -1;
        x = r.left - l.width;
        y = r.top;
    } else {
        return;
    }
    ShowListWindow(s->popup, ListOf(s, list), x, y);
    s->OpenPopupList = list;
}

// ---- pop-up list window -------------------------------------------------

static void TrackPopup(WhiteSlateRecord *s, int x, int y)
{
    int list = s->OpenPopupList;
    if (list < 0)
        return;
    OptionList &l = ListOf(s, list);
    int item = HitItem(l, x, y);
    // The colour list loses its highlight when the pointer leaves the cells, while the other lists
    // keep the last entry. A set selection there does not prove that the pointer is on it.
    if (list == LIST_COLOURS)
        l.selected = item;
    else if (item >= 0)
        l.selected = item;
    if (list == LIST_FONTS && item >= 0) {
        // Font entry 3 leads on to the key window. Past x = 108 the mouse is handed over as well,
        // since a captured mouse would otherwise keep reporting to the font menu.
        if (item == 3) {
            OpenKeyPopup(s);
            if (x > 108)
                SetCapture(s->keyPopup);
        } else if (s->KeyPopup >= 0) {
            // Only another font entry closes the key window. Off the entries it stays open, so the
            // pointer can travel across to it.
            CloseKeyPopup(s);
        }
    }
    InvalidateRect(s->popup, nullptr, FALSE);
}

// A pop-up takes the mouse from the window that held it while the button
// is down, so that the release lands on the pop-up.
static void TakeCapture(HWND hwnd, std::initializer_list<HWND> from)
{
    // With no capture nothing is taken, so simple hovering over a pop-up never captures the mouse.
    HWND capture = GetCapture();
    for (HWND w : from)
        if (capture && capture == w) {
            SetCapture(hwnd);
            return;
        }
}

static void PopupOnMouseMove(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    // The windows listed are those a drag can come from: the strip for text menus, left for
    // colours, right for clear options, and the key window on the way back.
    TakeCapture(hwnd, {s->option, s->keyPopup, s->right, s->left});
    SetCursor(SlateCursor(s, s->arrow));
    TrackPopup(s, x, y);
}

static void KeyOnMouseMove(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    TakeCapture(hwnd, {s->option, s->popup});
    SetCursor(SlateCursor(s, s->arrow));
    OptionList &key = ListOf(s, LIST_KEY);
    int item = HitItem(key, x, y);
    if (item != key.selected) {
        key.selected = item;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    // Off its entry the key window lets go of the mouse, so that the font menu can pick up the
    // drag again.
    if (item < 0 && GetCapture() == hwnd)
        ReleaseCapture();
}

static void KeyOnButtonUp(WhiteSlateRecord *s)
{
    ReleaseCapture();
    // No position is passed in: the entry counts as chosen if the last mouse move left it
    // highlighted.
    if (ListOf(s, LIST_KEY).selected == 0) {
        SetWBHelp(IDS_WB_SHOW_KEY_HELP, 0);
        // Without Character Map nothing further happens.
        RunSystemProgram("CHARMAP.EXE", nullptr);
    }
    HidePopups(s);
    EndTextMenu(s);
}

static void PopupOnButtonUp(HWND hwnd, WhiteSlateRecord *s, UINT msg, int x, int y, LPARAM lParam)
{
    ReleaseCapture();
    // Brings selected up to the point of release, because ApplyPopupChoice is told the list but
    // not the entry.
    TrackPopup(s, x, y);
    // Saved now because HidePopups resets OpenPopupList to -1, and the list is needed again after
    // that.
    int list = s->OpenPopupList;
    // The hit test is repeated because the text and clear lists keep their last highlight; a
    // release outside the entries must change nothing.
    if (list >= 0 && HitItem(ListOf(s, list), x, y) >= 0) {
        HelpIds help = ApplyPopupChoice(s->lists, &WBTools, list, msg == WM_LBUTTONUP);
        if (help.id1)
            SetWBHelp(help.id1, help.id2);
    }
    HidePopups(s);
    EndTextMenu(s);
    // The left or right strip began this press but the pop-up got the release, so the message is
    // passed on, even when no entry was hit. Its position is converted first: with the pop-up at
    // screen (200, 100) and the strip at (150, 100), (10, 20) becomes (60, 20).
    if (list == LIST_COLOURS || list == LIST_CLEAR) {
        HWND strip = list == LIST_COLOURS ? s->left : s->right;
        InvalidateRect(strip, nullptr, FALSE);
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        MapWindowPoints(hwnd, strip, &p, 1);
        PostMessageA(strip, msg, 0, MAKELPARAM(p.x, p.y));
    }
    s->hintHeld = TRUE;
}

LRESULT CALLBACK WBPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    // Messages can arrive while no slate or no lists exist, for instance during window creation;
    // they get default handling.
    if (!s || !s->lists)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The macros keep the sign, which matters while the mouse is captured: positions left of or
    // above the window are negative.
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: PaintOptionStrip(hwnd, s); return 0;
    // Returning TRUE stops Windows from putting back the class cursor, so the one set in the mouse
    // move handler stays.
    case WM_SETCURSOR: return TRUE;
    case WM_KILLFOCUS:
        if (s->OpenPopupList < 0)
            HidePopups(s);
        return 0;
    case WM_MOUSEMOVE: OptionOnMouseMove(hwnd, s, wParam, x, y); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: OptionOnButtonDown(hwnd, s, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: OptionOnButtonUp(hwnd, s); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WBSecondPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s || !s->lists)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    // One window serves the font, size, style, colour and clear lists; OpenPopupList tells which
    // one to paint.
    case WM_PAINT: PaintList(hwnd, s->OpenPopupList, s); return 0;
    case WM_SETCURSOR: return TRUE;
    // A click on the pop-up is still delivered but does not activate it, so the active window
    // keeps the focus.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEMOVE: PopupOnMouseMove(hwnd, s, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: PopupOnButtonUp(hwnd, s, msg, x, y, lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WBThirdPopMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s || !s->lists)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    // This window has a single list, so it is painted without looking at KeyPopup.
    case WM_PAINT: PaintList(hwnd, LIST_KEY, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEMOVE: KeyOnMouseMove(hwnd, s, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: KeyOnButtonUp(s); return 0;
    case WM_KILLFOCUS:
        // Capture is released only if this window holds it, so that another window's drag is not
        // broken off.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
