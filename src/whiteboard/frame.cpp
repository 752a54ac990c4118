// The WhiteSlate frame: a skinned pop-up without a system caption, with
// four tool strips around the drawing area, a help line, four resizing
// corners and the participants dialog.
#include <windowsx.h>

#include <cstring>
#include <string>

#include "base/core/colors.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection.h"
#include "whiteboard/whiteboard.h"
#include "whiteboard/whiteboard_res.h"
#include "whiteboard/whiteslate.h"

using namespace wb;

// Registers the window classes of the whiteboard, builds its frame with the child windows, and
// handles their painting and mouse input. One WhiteSlateRecord holds the state: the frame reads it
// from its window long, the strips and corners through OpenSlate. RegisterWhiteSlateClasses has to
// run before CreateWhiteSlate, which makes the record, loads the pictures and then creates the
// pieces. A mouse message goes through a zone function to a press, move or release handler, which
// changes the record or WBTools and invalidates, and the paint handlers draw from that state.
// Teardown runs through the frame's WM_DESTROY, where the record is freed.
wb::ToolSettings WBTools;

namespace {

// Resource names indexed by the SKIN_ values. LoadWhiteSlateResources stores bitmap i in skins[i]
// and the painters pick by enumerator, so the order here must follow that enumeration.
const char *const kSkinNames[SKIN_COUNT] = {"WB_TOOLS_BMP",      "WB_HELP_AREA_BMP", "WB_CORNERS_BMP",
                                            "WB_HORIZ_EDGE_BMP", "WB_VERT_EDGE_BMP", "WB_NAME_BMP",
                                            "WB_OPTIONS_BMP"};
// Strip colour used when Stretchable is off and the edge pictures cannot be stretched to the
// strip's length.
const COLORREF kPlainStrip = RGB(165, 140, 115);

// Limits of the outer frame rectangle, edges included. The record's W and H are smaller by 2 *
// WB_EDGE.
enum { MIN_FRAME_W = 470, MAX_FRAME_W = 640, MIN_FRAME_H = 380, MAX_FRAME_H = 480 };

// Face offsets in WB_TOOLS_BMP.
enum {
    // The faces lie 32 pixels apart up to FACE_EXIT, but the last two do not continue that step,
    // so an offset cannot be computed from a button's position in the list.
    FACE_PENCIL = 0, FACE_LINE = 32, FACE_RECTANGLE = 64, FACE_TEXT = 96, FACE_COLOUR = 128, FACE_ELLIPSE = 160,
    FACE_CLEAR = 192, FACE_UNDO = 224, FACE_COPY = 256, FACE_HELP = 288, FACE_MINIMIZE = 320, FACE_EXIT = 352,
    FACE_BRUSH = 516, FACE_PARTICIPANTS = 548
};

// One button of the left strip. The zone doubles as the tool number: LeftOnButtonDown stores it in
// WBTools.CurrentTool and LeftOnPaint compares the two, so the ZONE_ and TOOL_ values must agree
// for these tools.
struct ToolButton {
    int zone, face, y;
};
// Read by both LeftZone and LeftOnPaint, so the picture and its hot zone move together. Tops are
// 36 apart and buttons 32 high, which leaves 4 dead rows: the pencil covers 4 to 35 and the line
// starts at 40.
const ToolButton kLeftTools[] = {{ZONE_PENCIL, FACE_PENCIL, 4},       {ZONE_LINE, FACE_LINE, 40},
                                 {ZONE_BRUSH, FACE_BRUSH, 76},        {ZONE_RECTANGLE, FACE_RECTANGLE, 112},
                                 {ZONE_ELLIPSE, FACE_ELLIPSE, 148},   {ZONE_TEXT, FACE_TEXT, 184}};

// Keeps the colour button in step with the strip's height. With H = 300 it is (300 - 220) / 2 +
// 216 = 256; at H = 220 it would be 216, directly under the text tool, whose last row is 215.
int ColourButtonTop(const WhiteSlateRecord *s) { return (s->H - 220) / 2 + 216; }

// ---- hot zones ----------------------------------------------------------

int TopZone(const WhiteSlateRecord *s, int x, int y)
{
    if (y < 4 || y >= 32)
        return ZONE_NONE;
    // Buttons are measured from the right end so they keep their place when the width changes.
    // With W = 400 exit covers 364 to 395, minimize 328 to 359, help 292 to 323 and the title 8 to
    // 275; the gaps between them give ZONE_NONE.
    int W = s->W;
    if (x >= W - 36 && x < W - 4)
        return ZONE_EXIT;
    if (x >= W - 72 && x < W - 40)
        return ZONE_MINIMIZE;
    if (x >= W - 108 && x < W - 76)
        return ZONE_HELP;
    if (x >= 8 && x < W - 124)
        return ZONE_TITLE;
    return ZONE_NONE;
}

// Looks through the fixed tool table first and then tests the colour button, whose position
// depends on H. The 4 pixel margins at both sides and the gaps between buttons belong to no zone.
int LeftZone(const WhiteSlateRecord *s, int x, int y)
{
    if (x < 4 || x >= 32)
        return ZONE_NONE;
    for (const ToolButton &b : kLeftTools)
        if (y >= b.y && y < b.y + 32)
            return b.zone;
    int c = ColourButtonTop(s);
    return y >= c && y < c + 32 ? ZONE_COLOURS : ZONE_NONE;
}

// Three buttons hang from the lower end and the participants button from the upper. With H = 300
// clear covers 264 to 295, undo 228 to 259 and copy 192 to 223. RightOnPaint repeats these
// offsets, so both must change together.
int RightZone(const WhiteSlateRecord *s, int x, int y)
{
    if (x < 4 || x >= 32)
        return ZONE_NONE;
    int H = s->H;
    if (y >= H - 36 && y < H - 4)
        return ZONE_CLEAR;
    if (y >= H - 72 && y < H - 40)
        return ZONE_UNDO;
    if (y >= H - 108 && y < H - 76)
        return ZONE_COPY;
    if (y >= 4 && y < 36)
        return ZONE_PARTICIPANTS;
    return ZONE_NONE;
}

// ---- painting helpers ---------------------------------------------------

void Blit(HDC dc, HBITMAP bmp, int x, int y, int w, int h, int sx, int sy, int sw, int sh)
{
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    // A plain copy is enough when source and target sizes agree; only unequal sizes need the
    // stretching call.
    if (w == sw && h == sh)
        BitBlt(dc, x, y, w, h, mem, sx, sy, SRCCOPY);
    else {
        // COLORONCOLOR drops or repeats whole lines instead of combining pixels, so stretched
        // skins keep their own colours.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, w, h, mem, sx, sy, sw, sh, SRCCOPY);
    }
    // The skin must leave the memory DC before that goes away: a bitmap can be selected into only
    // one memory DC at a time, and the same skins are used again by the next paint.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Takes a width and height and turns them into the exclusive right and bottom that FillRect
// expects: x = 9 with w = 11 fills columns 9 to 19. The brush lives only for this call.
void FillPlain(HDC dc, int x, int y, int w, int h, COLORREF c)
{
    RECT r = {x, y, x + w, y + h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Stretches a thin slice of the edge picture along the strip: 3 columns of 40 rows for the
// horizontal strips, 2 rows of 40 columns for the vertical ones. The result covers the whole
// strip, so buttons must be drawn after it.
void PaintStripBackground(HDC dc, WhiteSlateRecord *s, BOOL horizontal, int w, int h)
{
    if (!Stretchable)
        FillPlain(dc, 0, 0, w, h, kPlainStrip);
    else if (horizontal)
        Blit(dc, s->skins[SKIN_HORIZ_EDGE], 0, 0, w, h, 0, 0, 3, 40);
    else
        Blit(dc, s->skins[SKIN_VERT_EDGE], 0, 0, w, h, 0, 0, 40, 2);
}

// Must come before the skin is drawn, so that its colours are mapped through the realized palette.
// It does nothing when the skin brought no palette. The classes registered below use CS_OWNDC, so
// the selection stays with the window's DC after painting.
void SelectSkinPalette(HDC dc, WhiteSlateRecord *s)
{
    if (s->skin.palette) {
        SelectPalette(dc, s->skin.palette, FALSE);
        RealizePalette(dc);
    }
}

// Every press outside the drawing area ends the local draw.
void StripPress(WhiteSlateRecord *s)
{
    DestroyWBCaret(s);
    // While the mark is set, TopOnMouseMove lets the pressed look follow the pointer.
    s->pressMark = TRUE;
    StopLocalDraw(s);
}

// Sets the cursor and shows the hint for the zone under the pointer. A hold, set by the left and
// right strips, keeps their last message on the help line. It is tested before it is cleared, so
// the first move over a strip that passes endsHold still shows no hint and the second one does.
void StripHover(WhiteSlateRecord *s, int zone, HCURSOR cursor, BOOL endsHold)
{
    SetCursor(SlateCursor(s, cursor));
    s->hintPending = TRUE;
    if (zone != ZONE_NONE && !s->hintHeld)
        SetWBHelp(IDS_WB_ZONE_BASE + zone, 0);
    if (endsHold)
        s->hintHeld = FALSE;
}

// The signed macros matter: during a captured drag the pointer can be left of or above the window,
// which gives negative client coordinates. Drags use screen coordinates because the window itself
// moves under the pointer.
POINT ScreenPoint(HWND hwnd, LPARAM lParam)
{
    POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    return p;
}

// Places the children from W and H. While a corner is dragged, all is FALSE and only the corners
// and the drawing area follow, since the strips are hidden then; EndResize calls again with TRUE.
void LayoutChildren(WhiteSlateRecord *s, BOOL all)
{
    int W = s->W, H = s->H;
    MoveWindow(s->corners[0], 0, 0, WB_EDGE, WB_EDGE, TRUE);
    MoveWindow(s->corners[1], W + WB_EDGE, 0, WB_EDGE, WB_EDGE, TRUE);
    MoveWindow(s->corners[2], 0, H + WB_EDGE, WB_EDGE, WB_EDGE, TRUE);
    MoveWindow(s->corners[3], W + WB_EDGE, H + WB_EDGE, WB_EDGE, WB_EDGE, TRUE);
    // The drawing area gives up its lowest 18 pixels to the help line. That line starts at H + 22,
    // which meets the drawing area exactly when WB_EDGE is 40, so the 22 depends on the edge
    // width.
    MoveWindow(s->drawArea, WB_EDGE, WB_EDGE, W, H - 18, TRUE);
    if (!all)
        return;
    MoveWindow(s->top, WB_EDGE, 0, W, WB_EDGE, TRUE);
    MoveWindow(s->left, 0, WB_EDGE, WB_EDGE, H, TRUE);
    MoveWindow(s->right, W + WB_EDGE, WB_EDGE, WB_EDGE, H, TRUE);
    MoveWindow(s->bottom, WB_EDGE, H + WB_EDGE, W, WB_EDGE, TRUE);
    MoveWindow(s->help, WB_EDGE, H + 22, W, 18, TRUE);
}

// Leaves out the corners and the drawing area, which stay visible during resizing.
void ShowStrips(WhiteSlateRecord *s, int show)
{
    for (HWND w : {s->top, s->left, s->right, s->bottom, s->help})
        ShowWindow(w, show);
}

// ---- frame --------------------------------------------------------------

void CloseWhiteSlate(HWND frame, WhiteSlateRecord *s)
{
    // Frees everything the record owns and then the record. It also runs for a slate whose
    // creation stopped halfway, which is why bitmaps and pop-ups are tested before they are
    // released.
    DestroyWBCaret(s);
    for (HBITMAP &b : s->skins)
        if (b) {
            DeleteObject(b);
            b = nullptr;
        }
    FreeSkinPalette(&s->skin);
    FreeDrawImages(s);
    FreeDrawPool(&s->history);
    FreeGlobalMem(&s->helpText);
    FreeGlobalMem(&s->lists);
    for (HWND popup : {s->popup, s->keyPopup})
        if (popup)
            DestroyWindow(popup);
    // The cursors came from LoadCursor: shared, they are never destroyed.
    if (s->resizing)
        ClipCursor(nullptr);
    WhiteSlateWindow = nullptr;
    // Cleared before the delete, because messages can still reach the frame after WM_DESTROY, and
    // WhiteSlateWndProc then has to find null instead of a freed record.
    SetWindowLongPtrA(frame, WND_LONG_OFFSET(0), 0);
    // WBTools is global and outlives the slate, so the tool is reset by hand.
    WBTools.CurrentTool = TOOL_PENCIL;
    delete s;
}

void FrameOnDestroy(HWND hwnd, WhiteSlateRecord *s)
{
    // The record is missing when the window goes away before CreateWhiteSlate has stored the
    // pointer.
    if (!s)
        return;
    // The dialog goes first, while the record still exists, because its WM_DESTROY handler writes
    // into the record.
    if (s->participants)
        DestroyWindow(s->participants);
    // Set only at the end of a successful CreateWhiteSlate, so a failed start does not announce a
    // departure.
    if (s->opened)
        LeaveWBPeer(nullptr);
    CloseWhiteSlate(hwnd, s);
}

// Declared early because losing the focus in mid-drag has to end the resizing just as a button
// release does.
void EndResize(WhiteSlateRecord *s);

void FrameOnKillFocus(WhiteSlateRecord *s)
{
    // A dialog that pops up mid-drag must not cost the stroke its end.
    AbandonLocalDraw(s);
    DestroyWBCaret(s);
    // Without this the cursor would stay clipped and the strips hidden if the focus is lost before
    // the button comes up.
    if (s->resizing)
        EndResize(s);
    s->focus = FALSE;
}

void FrameOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a record: they validate the window, and otherwise
    // Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    // During resizing the help line is hidden, so the frame fills its 18 rows with white to match
    // the drawing area above.
    if (s && s->resizing)
        FillPlain(dc, WB_EDGE, s->H + 22, s->W, 18, RGB(255, 255, 255));
    EndPaint(hwnd, &ps);
}

// The frame holds the keyboard focus, so typed characters arrive here and are passed on to the
// drawing area.
void FrameOnKey(WhiteSlateRecord *s, UINT msg, WPARAM key)
{
    if (msg == WM_CHAR) {
        DrawAreaChar(s, UINT(key));
    } else if (key == VK_CONTROL) {
        // Ctrl lends the drawing area the mouse while it is down; a drag
        // keeps what it took itself, an open text entry holds none.
        if (msg == WM_KEYDOWN) {
            // Held down, the key repeats.
            if (GetCapture() != s->drawArea)
                SetCapture(s->drawArea);
        } else if (GetCapture() == s->drawArea && !LocalDragging(s)) {
            ReleaseCapture();
        }
    }
}

// The pointer is null for the messages sent while CreateWindowExA is still running, because it is
// stored only after that call returns. Every branch that needs the record therefore tests it.
LRESULT CALLBACK WhiteSlateWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = (WhiteSlateRecord *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
    switch (msg) {
    case WM_DESTROY: FrameOnDestroy(hwnd, s); return 0;
    case WM_SETFOCUS:
        if (s)
            s->focus = TRUE;
        return 0;
    case WM_KILLFOCUS:
        if (s)
            FrameOnKillFocus(s);
        return 0;
    case WM_PAINT: FrameOnPaint(hwnd, s); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (s)
            FrameOnKey(s, msg, wParam);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- top strip ----------------------------------------------------------

void TopOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(dc, s);
    PaintStripBackground(dc, s, TRUE, s->W, WB_EDGE);
    // With W = 400 the title is 276 wide. When stretching is allowed the 355 pixel picture is
    // fitted to that width; otherwise its first 276 columns are copied, and a title wider than 355
    // gets the picture once, unscaled.
    int titleW = s->W - 124;
    if (titleW > 0) {
        if (Stretchable)
            Blit(dc, s->skins[SKIN_NAME], 8, 4, titleW, 32, 0, 0, 355, 32);
        else
            Blit(dc, s->skins[SKIN_NAME], 8, 4, titleW < 355 ? titleW : 355, 32, 0, 0, titleW < 355 ? titleW : 355,
                 32);
    }
    const int faces[3][2] = {{ZONE_EXIT, FACE_EXIT}, {ZONE_MINIMIZE, FACE_MINIMIZE}, {ZONE_HELP, FACE_HELP}};
    // The faces land at W - 36, W - 72 and W - 108, the left edges TopZone tests for the same
    // three zones.
    for (int i = 0; i < 3; i++)
        DrawToolFace(dc, s, faces[i][1], s->pressedTop == faces[i][0], s->W - 36 * (i + 1), 4);
    EndPaint(hwnd, &ps);
}

// A press on the title starts moving the frame and returns early, so it neither stops a local draw
// nor sets the press mark. Other presses take the capture, so that the release arrives here even
// if the pointer has left the strip.
void TopOnButtonDown(HWND hwnd, WhiteSlateRecord *s, int x, int y, LPARAM lParam)
{
    int zone = TopZone(s, x, y);
    DestroyWBCaret(s);
    if (zone == ZONE_TITLE) {
        RECT r;
        GetWindowRect(s->frame, &r);
        // Pointer and frame position are both kept from the moment of the press. Each move is
        // computed from these two, so no rounding or missed move can add up.
        s->dragStart = ScreenPoint(hwnd, lParam);
        s->frameAtPress = POINT{r.left, r.top};
        s->dragging = TRUE;
        SetCapture(hwnd);
        return;
    }
    SetCapture(hwnd);
    StripPress(s);
    s->pressedTop = zone == ZONE_TITLE ? ZONE_NONE : zone;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void TopOnMouseMove(HWND hwnd, WhiteSlateRecord *s, int x, int y, LPARAM lParam)
{
    int zone = TopZone(s, x, y);
    StripHover(s, zone, zone == ZONE_TITLE ? s->titleCursor : s->arrow, TRUE);
    if (s->dragging) {
        POINT p = ScreenPoint(hwnd, lParam);
        // With the frame at (100, 50), a press at (300, 60) and the pointer now at (320, 55), the
        // frame goes to (120, 45).
        SetWindowPos(s->frame, nullptr, s->frameAtPress.x + p.x - s->dragStart.x,
                     s->frameAtPress.y + p.y - s->dragStart.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (s->pressMark && zone != ZONE_TITLE && zone != s->pressedTop) {
        s->pressedTop = zone;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// The zone under the release decides what happens, so sliding off a button before letting go
// cancels it. The end of a title drag returns before any button can act.
void TopOnButtonUp(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    ReleaseCapture();
    if (s->dragging) {
        s->dragging = FALSE;
        return;
    }
    s->pressMark = FALSE;
    s->pressedTop = ZONE_NONE;
    InvalidateRect(hwnd, nullptr, FALSE);
    switch (TopZone(s, x, y)) {
    // This destroys the record through FrameOnDestroy, so s must not be used after the call.
    // Minimizing is posted instead and is handled after this handler has returned.
    case ZONE_EXIT: DestroyWindow(s->frame); break;
    case ZONE_MINIMIZE: PostMessageA(s->frame, WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
    case ZONE_HELP: ShowHelp(s->frame, HELP_CONTEXT, 5004); break;
    default: break;
    }
}

LRESULT CALLBACK WBTToolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: TopOnPaint(hwnd, s); return 0;
    // Returning TRUE stops default processing from putting the class cursor back; StripHover
    // chooses the cursor on each move.
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: TopOnMouseMove(hwnd, s, x, y, lParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: TopOnButtonDown(hwnd, s, x, y, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: TopOnButtonUp(hwnd, s, x, y); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- left strip ---------------------------------------------------------

void LeftOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(dc, s);
    PaintStripBackground(dc, s, FALSE, WB_EDGE, s->H);
    for (const ToolButton &b : kLeftTools)
        DrawToolFace(dc, s, b.face, WBTools.CurrentTool == b.zone, 4, b.y);
    int c = ColourButtonTop(s);
    int M = c - 216;
    DrawToolFace(dc, s, FACE_COLOUR, s->OpenPopupList == LIST_COLOURS, 4, c);
    // The mask keeps a colour number within entries 0 to 15 of the table.
    const ColorRgb &l = ColorTable[WBTools.LeftColour & 15], &r = ColorTable[WBTools.RightColour & 15];
    // M + 221 is five pixels below the top of the colour button. The right colour fills columns 19
    // to 29 and the left one 9 to 19, so they share column 19 and the left colour, drawn last,
    // wins there.
    FillPlain(dc, 19, M + 221, 11, 22, RGB(r.red, r.green, r.blue));
    FillPlain(dc, 9, M + 221, 11, 22, RGB(l.red, l.green, l.blue));
    EndPaint(hwnd, &ps);
}

// Opens the colour list or selects a tool. A press between buttons or on the current tool changes
// nothing apart from removing the caret and holding back the hover hints.
void LeftOnButtonDown(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    int zone = LeftZone(s, x, y);
    DestroyWBCaret(s);
    // Keeps the text about the chosen tool on the help line; moves over this strip do not end the
    // hold, so their zone hints stay away.
    s->hintHeld = TRUE;
    if (zone == ZONE_COLOURS) {
        RECT r;
        GetWindowRect(hwnd, &r);
        int c = ColourButtonTop(s);
        // The list is a top-level window, so the button is given in screen coordinates, narrowed
        // by 4 pixels on each side.
        RECT button = {r.left + 4 + 4, r.top + c, r.left + 4 + 32 - 4, r.top + c + 32};
        OpenPopup(s, LIST_COLOURS, button);
        // The choice is made by the release in the list.
        SetCapture(s->popup);
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    if (zone == ZONE_NONE || zone == WBTools.CurrentTool)
        return;
    WBTools.CurrentTool = uint8_t(zone);
    InvalidateRect(hwnd, nullptr, FALSE);
    // The bottom strip's caption and its option controls depend on the tool, so both are renewed
    // after CurrentTool has changed.
    InvalidateRect(s->bottom, nullptr, FALSE);
    LayoutOptionStrip(s);
    SetWBHelp(IDS_WB_TOOL_BASE + zone, IDS_WB_TOOL_SELECTED);
    s->pressMark = TRUE;
    StopLocalDraw(s);
}

void LeftOnButtonUp(HWND hwnd, WhiteSlateRecord *s)
{
    // The capture may belong to the colour list by now, and then it must not be taken away here.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (s->OpenPopupList == LIST_COLOURS) {
        HidePopups(s);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

LRESULT CALLBACK WBLToolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Handled before the record is looked up, as it needs only the global settings. Each newly
    // created strip thus starts with the pencil.
    if (msg == WM_CREATE) {
        WBTools.CurrentTool = TOOL_PENCIL;
        return 0;
    }
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: LeftOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: StripHover(s, LeftZone(s, x, y), s->arrow, FALSE); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: LeftOnButtonDown(hwnd, s, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: LeftOnButtonUp(hwnd, s); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- right strip --------------------------------------------------------

void ToggleParticipants(WhiteSlateRecord *s);

void RightOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(dc, s);
    PaintStripBackground(dc, s, FALSE, WB_EDGE, s->H);
    // This face stays down as long as the dialog is shown, while the three below are down only
    // during a press.
    DrawToolFace(dc, s, FACE_PARTICIPANTS, s->ParticipantsShown, 4, 4);
    DrawToolFace(dc, s, FACE_COPY, s->pressedRight == ZONE_COPY, 4, s->H - 108);
    DrawToolFace(dc, s, FACE_UNDO, s->pressedRight == ZONE_UNDO, 4, s->H - 72);
    DrawToolFace(dc, s, FACE_CLEAR, s->pressedRight == ZONE_CLEAR, 4, s->H - 36);
    EndPaint(hwnd, &ps);
}

// The participants button acts at once on the press. Copy, undo and clear only take the pressed
// look here and do their work on release.
void RightOnButtonDown(HWND hwnd, WhiteSlateRecord *s, int x, int y)
{
    int zone = RightZone(s, x, y);
    StripPress(s);
    if (zone == ZONE_NONE)
        return;
    SetCapture(hwnd);
    if (zone == ZONE_PARTICIPANTS) {
        ToggleParticipants(s);
    } else {
        s->pressedRight = zone;
        if (zone == ZONE_CLEAR) {
            RECT r;
            GetWindowRect(hwnd, &r);
            RECT at = {r.left + 4, r.top + s->H - 36, r.left + 32, r.top + s->H - 4};
            OpenPopup(s, LIST_CLEAR, at);
            // The capture moves from the strip to the list, so the moves and the release go to the
            // list while the button is held.
            SetCapture(s->popup);
        }
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The zone under the release counts, not the one pressed. Capture, pressed look and pop-ups are
// cleared before the tool runs, and msg is passed on so that DoRightTool knows which button was
// released.
void RightOnButtonUp(HWND hwnd, WhiteSlateRecord *s, UINT msg, int x, int y)
{
    s->hintHeld = TRUE;
    int zone = RightZone(s, x, y);
    s->pressMark = FALSE;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    s->pressedRight = ZONE_NONE;
    HidePopups(s);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (zone == ZONE_CLEAR || zone == ZONE_UNDO || zone == ZONE_COPY)
        DoRightTool(s, zone, msg);
}

LRESULT CALLBACK WBRToolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: RightOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: StripHover(s, RightZone(s, x, y), s->arrow, FALSE); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: RightOnButtonDown(hwnd, s, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: RightOnButtonUp(hwnd, s, msg, x, y); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- bottom strip and help line -----------------------------------------

void BottomOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(dc, s);
    PaintStripBackground(dc, s, TRUE, s->W, WB_EDGE);
    Blit(dc, s->skins[SKIN_OPTIONS], 4, 4, 43, 32, 0, 0, 43, 32);
    UINT group;
    // Rectangle and ellipse share one caption, and a tool without its own case gets the pencil's.
    switch (WBTools.CurrentTool) {
    case TOOL_BRUSH: group = IDS_WB_TOOL_BASE + TOOL_BRUSH; break;
    case TOOL_LINE: group = IDS_WB_TOOL_BASE + TOOL_LINE; break;
    case TOOL_RECTANGLE:
    case TOOL_ELLIPSE: group = IDS_WB_GROUP_SHAPE; break;
    case TOOL_TEXT: group = IDS_WB_TOOL_BASE + TOOL_TEXT; break;
    default: group = IDS_WB_GROUP_PENCIL; break;
    }
    // The options picture covers columns 4 to 46, so centring on 26 puts both caption lines in its
    // middle.
    DrawWBText(dc, LoadResString(group), 26, 7, 11, "Arial", FALSE, RGB(0, 0, 0), TA_CENTER);
    DrawWBText(dc, LoadResString(IDS_WB_CAPTION_OPTIONS), 26, 19, 11, "Arial", FALSE, RGB(0, 0, 0), TA_CENTER);
    EndPaint(hwnd, &ps);
}

void HelpOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    int W = s->W;
    if (Stretchable) {
        SelectSkinPalette(dc, s);
        // The skin is 11 columns wide: two 5 pixel ends and column 5, which is stretched between
        // them. With W = 400 that gives 5 + 390 + 5.
        Blit(dc, s->skins[SKIN_HELP_AREA], 0, 0, 5, 18, 0, 0, 5, 18);
        Blit(dc, s->skins[SKIN_HELP_AREA], 5, 0, W - 10, 18, 5, 0, 1, 18);
        Blit(dc, s->skins[SKIN_HELP_AREA], W - 5, 0, 5, 18, 6, 0, 5, 18);
    } else {
        FillPlain(dc, 0, 0, W, 18, RGB(181, 189, 214));
        const struct {
            int row;
            COLORREF c;
        } lines[] = {{0, RGB(82, 90, 123)},  {1, RGB(82, 90, 123)},  {15, RGB(82, 90, 123)},
                     {16, RGB(82, 90, 123)}, {17, RGB(82, 90, 123)}, {2, RGB(49, 57, 90)},
                     {14, RGB(214, 214, 214)}};
        // Each entry paints one full-width row over the plain fill, giving the line dark borders
        // above and below.
        for (const auto &l : lines)
            FillPlain(dc, 0, l.row, W, 1, l.c);
    }
    if (s->helpText)
        DrawWBText(dc, s->helpText, W / 2, 2, 11, "Arial", FALSE, RGB(0, 0, 0), TA_CENTER);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WBBToolsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: BottomOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: StripHover(s, ZONE_NONE, s->arrow, TRUE); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: StripPress(s); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        s->pressMark = FALSE;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WBHelpAreaWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: HelpOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: StripHover(s, ZONE_NONE, s->arrow, TRUE); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Does the work of StripPress without setting the press mark, because this window handles
        // no button release that would clear it.
        DestroyWBCaret(s);
        StopLocalDraw(s);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- corners ------------------------------------------------------------

int CornerIndex(const WhiteSlateRecord *s, HWND hwnd)
{
    // The order is top left, top right, bottom left, bottom right, so bit 0 of the index means
    // right and bit 1 means bottom. A window that is no corner gives -1, which callers must test.
    for (int i = 0; i < 4; i++)
        if (s->corners[i] == hwnd)
            return i;
    return -1;
}

// The frame rectangle for the dragged corner at p, the opposite corner
// fixed and the size kept within its limits.
RECT ResizedFrame(const WhiteSlateRecord *s, POINT p)
{
    RECT r;
    GetWindowRect(s->frame, &r);
    BOOL right = s->resizeCorner == 1 || s->resizeCorner == 3;
    BOOL bottom = s->resizeCorner >= 2;
    // Taking off the grip offset turns the pointer position into the position of the frame's
    // corner, so the corner does not jump to the pointer.
    int x = p.x - s->gripOffset.x, y = p.y - s->gripOffset.y;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // With the left edge at 100 and the corner dragged to 900, the width 800 is cut to 640 and the
    // right edge becomes 740. For a left corner with the right edge at 740, dragging to 300 gives
    // 440, which is raised to 470, so the left edge becomes 270.
    if (right)
        r.right = r.left + clamp(x - r.left, MIN_FRAME_W, MAX_FRAME_W);
    else
        r.left = r.right - clamp(r.right - x, MIN_FRAME_W, MAX_FRAME_W);
    if (bottom)
        r.bottom = r.top + clamp(y - r.top, MIN_FRAME_H, MAX_FRAME_H);
    else
        r.top = r.bottom - clamp(r.bottom - y, MIN_FRAME_H, MAX_FRAME_H);
    return r;
}

void CornerOnButtonDown(HWND hwnd, WhiteSlateRecord *s, LPARAM lParam)
{
    int i = CornerIndex(s, hwnd);
    if (i < 0)
        return;
    DestroyWBCaret(s);
    // The stroke in progress is finished before the drawing area starts to change its size.
    FinishCurrentDraw(&s->history);
    SetCapture(hwnd);
    s->resizing = TRUE;
    s->resizeCorner = i;
    RECT r;
    GetWindowRect(s->frame, &r);
    POINT p = ScreenPoint(hwnd, lParam);
    POINT corner = {(i == 1 || i == 3) ? r.right : r.left, i >= 2 ? r.bottom : r.top};
    s->gripOffset = POINT{p.x - corner.x, p.y - corner.y};
    s->lastCursor = p;
    RECT confine;
    BOOL right = i == 1 || i == 3, bottom = i >= 2;
    // Confines the pointer to the positions that give a permitted size. For a right corner, left
    // edge 100 and grip offset -5, it may move from 100 + 470 - 5 = 565 to 100 + 640 - 5 = 735.
    // For a left corner the two limits change places, as moving left widens the frame.
    confine.left = right ? r.left + MIN_FRAME_W + s->gripOffset.x : r.right - MAX_FRAME_W + s->gripOffset.x;
    confine.right = right ? r.left + MAX_FRAME_W + s->gripOffset.x : r.right - MIN_FRAME_W + s->gripOffset.x;
    confine.top = bottom ? r.top + MIN_FRAME_H + s->gripOffset.y : r.bottom - MAX_FRAME_H + s->gripOffset.y;
    confine.bottom = bottom ? r.top + MAX_FRAME_H + s->gripOffset.y : r.bottom - MIN_FRAME_H + s->gripOffset.y;
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&confine, &confine, &screen);
    // ClipCursor treats right and bottom as exclusive, so one is added to let the pointer reach
    // the largest size.
    confine.right++;
    confine.bottom++;
    ClipCursor(&confine);
    ShowStrips(s, SW_HIDE);
    s->DrawingNow = FALSE;
}

void CornerOnMouseMove(HWND hwnd, WhiteSlateRecord *s, LPARAM lParam)
{
    int i = CornerIndex(s, hwnd);
    SetCursor(SlateCursor(s, i >= 0 ? s->cornerCursor[i] : s->arrow));
    // A corner ends the holding back of the hint but does not make one
    // pending: only the strips, the help line and the option strip do.
    s->hintHeld = FALSE;
    // Without a running resize, or when another window has the capture, a move only sets the
    // cursor and ends the hold.
    if (!s->resizing || GetCapture() != hwnd)
        return;
    POINT p = ScreenPoint(hwnd, lParam);
    // Windows can send a move although the pointer has not moved, and moving the corner under it
    // causes such messages; these are dropped to avoid laying everything out again.
    if (p.x == s->lastCursor.x && p.y == s->lastCursor.y)
        return;
    s->lastCursor = p;
    RECT r = ResizedFrame(s, p);
    // W and H are updated before the frame moves, because repainting the frame and placing its
    // children both read them.
    s->W = r.right - r.left - 2 * WB_EDGE;
    s->H = r.bottom - r.top - 2 * WB_EDGE;
    MoveWindow(s->frame, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    LayoutChildren(s, FALSE);
}

// Shared by the corner's button release and the loss of focus. The flag is cleared first, so that
// the frame stops painting the white band where the help line returns.
void EndResize(WhiteSlateRecord *s)
{
    s->resizing = FALSE;
    LayoutChildren(s, TRUE);
    ShowStrips(s, SW_SHOW);
    for (HWND c : s->corners)
        InvalidateRect(c, nullptr, FALSE);
    InvalidateRect(s->drawArea, nullptr, FALSE);
    InvalidateRect(s->frame, nullptr, TRUE);
    // The capture is given up only if a corner has it, so that a window which has taken it
    // meanwhile keeps it.
    HWND capture = GetCapture();
    for (HWND c : s->corners)
        if (capture == c)
            ReleaseCapture();
    ClipCursor(nullptr);
}

void CornerOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    int i = CornerIndex(s, hwnd);
    if (i >= 0) {
        SelectSkinPalette(dc, s);
        // The skin is a two by two sheet of 40 pixel tiles: corner 1 starts at (40, 0), corner 2
        // at (0, 40) and corner 3 at (40, 40).
        Blit(dc, s->skins[SKIN_CORNERS], 0, 0, 40, 40, (i & 1) * 40, (i >> 1) * 40, 40, 40);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WBCornerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: CornerOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: CornerOnMouseMove(hwnd, s, lParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: CornerOnButtonDown(hwnd, s, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // A release without a resize in progress is ignored, for instance after the loss of focus
        // has already ended it.
        if (s->resizing)
            EndResize(s);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- participants -------------------------------------------------------

void FillParticipants(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_WB_PARTICIPANT_LIST);
    // The list is emptied and rebuilt from the session slots on each call, so joins and departures
    // need no separate handling. Empty slots are skipped.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const void *slot : WBSessionList.slots)
        if (slot)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)WBPeerName((const ConnectionRecord *)slot));
}

// The dialog is modeless, so it is closed with DestroyWindow and not with EndDialog.
INT_PTR CALLBACK ParticipantsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG:
        CentreOverWhiteSlate(dialog);
        FillParticipants(dialog);
        return TRUE;
    case UM_REFRESHLIST: FillParticipants(dialog); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL)
            DestroyWindow(dialog);
        return TRUE;
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WM_DESTROY:
        // Every way of closing ends here, so the pointer and the flag are reset in one place and
        // the button on the right strip is redrawn as released.
        if (WhiteSlateRecord *s = OpenSlate()) {
            s->participants = nullptr;
            s->ParticipantsShown = FALSE;
            InvalidateRect(s->right, nullptr, FALSE);
        }
        return TRUE;
    default: return FALSE;
    }
}

// The flag is switched first and taken back if the dialog cannot be created. When closing, the
// dialog's own WM_DESTROY handler clears the participants pointer.
void ToggleParticipants(WhiteSlateRecord *s)
{
    s->ParticipantsShown = !s->ParticipantsShown;
    if (s->ParticipantsShown) {
        s->participants = CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_WB_PARTICIPANTS), s->frame,
                                             ParticipantsDlgProc, 0);
        if (s->participants)
            ShowWindow(s->participants, SW_SHOW);
        else
            s->ParticipantsShown = FALSE;
    } else if (s->participants) {
        DestroyWindow(s->participants);
    }
}

// The child is created without WS_VISIBLE, so nothing appears until CreateWhiteSlate shows the
// finished pieces.
HWND MakeChild(const char *cls, HWND parent, int x, int y, int w, int h)
{
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_CLIPSIBLINGS, x, y, w, h, parent, nullptr, AppInstance, nullptr);
}

// Creates the child windows and pop-ups, stopping at the first failure. Whatever exists by then is
// left for CreateWhiteSlate, which destroys the frame and so releases it.
BOOL MakeWhiteSlatePieces(WhiteSlateRecord *s)
{
    int W = s->W, H = s->H;
    HWND f = s->frame;
    if (!CreateDrawArea(s))
        return FALSE;
    s->top = MakeChild("MVWBTTools", f, WB_EDGE, 0, W, WB_EDGE);
    s->left = MakeChild("MVWBLTools", f, 0, WB_EDGE, WB_EDGE, H);
    s->right = MakeChild("MVWBRTools", f, W + WB_EDGE, WB_EDGE, WB_EDGE, H);
    s->bottom = MakeChild("MVWBBTools", f, WB_EDGE, H + WB_EDGE, W, WB_EDGE);
    s->help = MakeChild("MVWBHelpArea", f, WB_EDGE, H + 22, W, 18);
    if (!s->top || !s->left || !s->right || !s->bottom || !s->help)
        return FALSE;
    s->lists = (OptionLists *)AllocGlobalMem(sizeof(OptionLists));
    if (!s->lists) {
        ShowWBMemoryMessage();
        return FALSE;
    }
    // The lists must be filled before the kept settings can be marked in them.
    MakeOptionLists(s->lists);
    MarkKeptSettings(s->lists, WBTools);
    s->option = MakeChild("MVWBPopMenu", s->bottom, 47, 4, 300, 32);
    // The two lists are pop-ups owned by the frame rather than children, so they can reach beyond
    // the edges of the strip they open from.
    s->popup = CreateWindowExA(WS_EX_TOOLWINDOW, "MVWBSecondPopMenu", "", WS_POPUP, 0, 0, 105, 24, f, nullptr,
                               AppInstance, nullptr);
    s->keyPopup = CreateWindowExA(WS_EX_TOOLWINDOW, "MVWBThirdPopMenu", "", WS_POPUP, 0, 0, 105, 24, f, nullptr,
                                  AppInstance, nullptr);
    if (!s->option || !s->popup || !s->keyPopup)
        return FALSE;
    // The corners get only a size here; LayoutChildren puts them in place afterwards.
    for (int i = 0; i < 4; i++)
        if (!(s->corners[i] = MakeChild("MVWBCorner", f, 0, 0, WB_EDGE, WB_EDGE)))
            return FALSE;
    LayoutChildren(s, TRUE);
    return TRUE;
}

BOOL LoadWhiteSlateResources(WhiteSlateRecord *s)
{
    for (int i = 0; i < SKIN_COUNT; i++)
        if (!(s->skins[i] = LoadSkinBitmap(&s->skin, kSkinNames[i])))
            return FALSE;
    if (!LoadDrawImages(s))
        return FALSE;
    MakeDrawPool(&s->history, s);
    ClearWhiteSlate(s, WM_LBUTTONUP, FALSE);
    const struct {
        HCURSOR *to;
        int id;
    } cursors[] = {{&s->arrow, IDC_WB_ARROW},          {&s->titleCursor, IDC_WB_TITLE_HAND},
                   {&s->pencilCursor, IDC_WB_PENCIL_CURSOR}, {&s->textCursor, IDC_WB_TEXT_CURSOR},
                   {&s->shapeCursor, IDC_WB_SHAPE_CURSOR},   {&s->cornerCursor[0], IDC_WB_CORNER_TL},
                   {&s->cornerCursor[1], IDC_WB_CORNER_TR},  {&s->cornerCursor[2], IDC_WB_CORNER_BL},
                   {&s->cornerCursor[3], IDC_WB_CORNER_BR}};
    // A missing cursor makes the whole start fail, so later code can use each of these handles
    // without a test.
    for (const auto &c : cursors)
        if (!(*c.to = LoadCursorA(AppInstance, MAKEINTRESOURCEA(c.id))))
            return FALSE;
    // Large enough for ShowHelpLine, which writes at most 129 bytes including the terminator.
    s->helpText = (char *)AllocGlobalMem(256);
    if (!s->helpText) {
        ShowWBMemoryMessage();
        return FALSE;
    }
    for (int i = 0; i < FONT_COUNT; i++)
        lstrcpynA(s->fontNames[i], LoadResString(IDS_WB_FONT_BASE + i), sizeof(s->fontNames[i]));
    return TRUE;
}

} // namespace

// ---- help line ----------------------------------------------------------

static void ShowHelpLine(WhiteSlateRecord *s, const std::string &text)
{
    // The count includes the terminating zero, so at most 128 characters are kept and longer text
    // is cut. UpdateWindow then paints the line at once instead of waiting for the message queue
    // to empty.
    lstrcpynA(s->helpText, text.c_str(), 129);
    SetWindowTextA(s->help, s->helpText);
    InvalidateRect(s->help, nullptr, FALSE);
    UpdateWindow(s->help);
}

// Called on every mouse move, so a repeated pair of ids returns early and does not repaint. An
// empty first string leaves both the line and the remembered ids alone. An id2 of 0 means there is
// no second part.
void SetWBHelp(UINT id1, UINT id2)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s || !s->helpText || (id1 == s->lastHelp1 && id2 == s->lastHelp2))
        return;
    const char *first = LoadResString(id1);
    if (!*first)
        return;
    s->lastHelp1 = id1;
    s->lastHelp2 = id2;
    ShowHelpLine(s, std::string(first) + (id2 ? LoadResString(id2) : ""));
}

// Joins up to two resource strings and a free text, in that order. An id of 0 is left out, but
// text must not be null, because it is appended without a test.
void ShowWBHelpText(UINT id1, UINT id2, const char *text)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s || !s->helpText)
        return;
    // A text shown this way replaces the one shown by id, which may then be
    // shown again.
    s->lastHelp1 = s->lastHelp2 = 0;
    ShowHelpLine(s, std::string(id1 ? LoadResString(id1) : "") + (id2 ? LoadResString(id2) : "") + text);
}

void ShowWBMemoryMessage()
{
    // Belongs to the main window and not to the slate, since it is also used when no slate could
    // be created.
    MessageBoxA(MainWindow, LoadResString(IDS_WB_MEMORY_TEXT), LoadResString(IDS_WB_MEMORY_TITLE),
                MB_ICONEXCLAMATION | MB_OK);
}

// The dialog reads WBSessionList again before this returns, so the session list has to be changed
// before the call. Nothing happens while the dialog is closed.
void RefreshParticipants()
{
    if (WhiteSlateRecord *s = OpenSlate())
        if (s->participants)
            SendMessageA(s->participants, UM_REFRESHLIST, 0, 0);
}

HWND CreateWhiteSlate()
{
    WhiteSlateRecord *s = new (std::nothrow) WhiteSlateRecord();
    if (!s) {
        ShowWBMemoryMessage();
        return nullptr;
    }
    // The drawing size is set first because the outer size of the frame is computed from it.
    s->W = WB_START_W;
    s->H = WB_START_H;
    s->pressedTop = s->pressedRight = ZONE_NONE;
    // -1 means that no list is open.
    s->OpenPopupList = s->KeyPopup = -1;
    s->hintPending = TRUE;
    WBTools.penWidth = 1;
    s->frame = CreateWindowExA(0, "MVWhiteSlate", LoadResString(IDS_WB_TITLE), WS_POPUP, WB_FRAME_X, WB_FRAME_Y,
                               s->W + 2 * WB_EDGE, s->H + 2 * WB_EDGE, nullptr, nullptr, AppInstance, nullptr);
    if (!s->frame) {
        // Until the frame exists the record is freed here. Once its pointer is in the window long,
        // the frame's WM_DESTROY frees it.
        delete s;
        return nullptr;
    }
    SetWindowLongPtrA(s->frame, WND_LONG_OFFSET(0), (LONG_PTR)s);
    WhiteSlateWindow = s->frame;
    // The pictures and cursors are loaded before the pieces that paint with them are created. On
    // failure DestroyWindow also deletes the record, so only the null result may follow.
    if (!LoadWhiteSlateResources(s) || !MakeWhiteSlatePieces(s)) {
        DestroyWindow(s->frame);
        return nullptr;
    }
    s->opened = TRUE;
    ShowWindow(s->frame, SW_SHOW);
    for (HWND w : {s->drawArea, s->top, s->left, s->right, s->bottom, s->help, s->corners[0], s->corners[1],
                   s->corners[2], s->corners[3]})
        ShowWindow(w, SW_SHOW);
    LayoutOptionStrip(s);
    UpdateWindow(s->frame);
    // Gives the keyboard to the frame, where FrameOnKey hands it on to the drawing area.
    SetFocus(s->frame);
    return s->frame;
}

BOOL RegisterWhiteSlateClasses()
{
    // The defaults are set at registration and not per slate, so most choices in WBTools last from
    // one slate to the next.
    DefaultToolSettings(&WBTools);
    const UINT style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS;
    const struct {
        const char *name;
        WNDPROC proc;
        HBRUSH background;
    } classes[] = {
        {"MVWhiteSlate", WhiteSlateWndProc, (HBRUSH)GetStockObject(LTGRAY_BRUSH)},
        {"MVWBDrawArea", WBDrawAreaWndProc, (HBRUSH)GetStockObject(WHITE_BRUSH)},
        {"MVWBHelpArea", WBHelpAreaWndProc, nullptr},
        {"MVWBLTools", WBLToolsWndProc, nullptr},
        {"MVWBRTools", WBRToolsWndProc, nullptr},
        {"MVWBTTools", WBTToolsWndProc, nullptr},
        {"MVWBBTools", WBBToolsWndProc, nullptr},
        {"MVWBCorner", WBCornerWndProc, nullptr},
        {"MVWBPopMenu", WBPopMenuWndProc, nullptr},
        {"MVWBSecondPopMenu", WBSecondPopMenuWndProc, nullptr},
        {"MVWBThirdPopMenu", WBThirdPopMenuWndProc, nullptr},
    };
    for (const auto &c : classes) {
        HICON icon = c.proc == WhiteSlateWndProc ? LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_WHITESLATE)) : nullptr;
        if (!RegisterWindowClass(c.name, c.proc, style, 1, icon, c.background))
            return FALSE;
        // The session class is registered straight after the frame's class, and a failure of
        // either stops the loop before the remaining classes.
        if (c.proc == WhiteSlateWndProc && !RegisterWBSessionClass())
            return FALSE;
    }
    return TRUE;
}
