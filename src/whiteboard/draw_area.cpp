// The drawing area: the three pictures, how each tool renders, and the
// mouse and keyboard that make local draws; the clear, undo and copy of the
// right strip and the erase confirmation.
#include <windowsx.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/core/colors.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "chat/connection.h"
#include "whiteboard/whiteboard.h"
#include "whiteboard/whiteboard_res.h"
#include "whiteboard/whiteslate.h"

using namespace wb;

namespace {

COLORREF Colour(int index)
{
    const ColorRgb &c = ColorTable[index & 15];
    return RGB(c.red, c.green, c.blue);
}

int TextHeightOf(uint8_t sizeIndex) { return TextHeights[sizeIndex < TEXT_SIZE_COUNT ? sizeIndex : 5]; }

int CaretDrop(int h) { return int(std::trunc(0.15 * h)); }

HFONT MakeTextFont(WhiteSlateRecord *s, const DrawRecord &r)
{
    uint8_t font = r.size < FONT_COUNT ? r.size : 0;
    return CreateFontA(-TextHeightOf(r.trails), 0, 0, 0, (r.flags & STYLE_BOLD) ? FW_BOLD : FW_NORMAL,
                       (r.flags & STYLE_ITALIC) != 0, (r.flags & STYLE_UNDERLINE) != 0, 0,
                       font == 3 ? SYMBOL_CHARSET : ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH, s->fontNames[font]);
}

void RenderText(WhiteSlateRecord *s, HDC dc, wb::ImageId image, const DrawRecord &r)
{
    HFONT font = MakeTextFont(s, r);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, Colour(r.colours >> 4));
    if (r.flags & STYLE_BACKGROUND) {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Colour(r.colours & 15));
    } else {
        SetBkMode(dc, TRANSPARENT);
    }
    Point at = r.points ? r.points[0] : Point{0, 0};
    SetTextAlign(dc, TA_UPDATECP | TA_TOP | TA_LEFT);
    MoveToEx(dc, at.x, at.y, nullptr);
    int n = int(TextLength(r));
    if (n)
        TextOutA(dc, 0, 0, r.text, n);
    POINT end;
    GetCurrentPositionEx(dc, &end);
    SetTextAlign(dc, TA_NOUPDATECP | TA_TOP | TA_LEFT);
    SelectObject(dc, old);
    DeleteObject(font);
    if (image == SCREEN_IMAGE && &r == s->history.CurrentDraw && s->CaretDue && s->CaretMade) {
        HideCaret(s->frame);
        SetCaretPos(WB_EDGE + end.x,
                    WB_EDGE + at.y + CaretDrop(TextHeightOf(uint8_t(SelectedItem(s->lists->lists[LIST_SIZES])))));
        ShowCaret(s->frame);
        s->CaretDue = FALSE;
    }
}

RECT BrushShape(Point p, uint8_t shape)
{
    static const int lo[4] = {1, 3, 6, 10}, hi[4] = {1, 4, 7, 11};
    int i = shape <= 3 ? shape : (shape <= 6 ? shape - 3 : 3);
    return RECT{p.x - lo[i], p.y - lo[i], p.x + hi[i], p.y + hi[i]};
}

void Shape(HDC dc, uint8_t tool, Point a, Point b, int width)
{
    int l = a.x < b.x ? a.x : b.x, r = a.x < b.x ? b.x : a.x;
    int t = a.y < b.y ? a.y : b.y, btm = a.y < b.y ? b.y : a.y;
    if (tool != TOOL_ELLIPSE) {
        Rectangle(dc, l, t, r, btm);
    } else if (!IsFarBox(a, b) || r - l <= 2 || btm - t <= 2) {
        Ellipse(dc, l, t, r, btm);
    } else {
        Point cut[NEAR_ELLIPSE_POINTS];
        POINT corners[NEAR_ELLIPSE_POINTS];
        size_t n = NearEllipse(a, b, width, cut);
        for (size_t i = 0; i < n; i++)
            corners[i] = POINT{cut[i].x, cut[i].y};
        if (n)
            Polygon(dc, corners, int(n));
    }
}

void Line(HDC dc, Point a, Point b, int width)
{
    // A thin line is cut to the picture by the system at no cost.
    if (width > 1 && IsFarBox(a, b) && !NearSegment(a, b, width, &a, &b))
        return;
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

RECT Visible(const WhiteSlateRecord *s, const wb::Rect &area)
{
    RECT r = {area.left - 1, area.top - 1, area.right + 2, area.bottom + 2};
    RECT visible = {0, 0, s->W, s->H - 18};
    IntersectRect(&r, &r, &visible);
    return r;
}

} // namespace

WhiteSlateRecord *OpenSlate()
{
    return WhiteSlateWindow ? (WhiteSlateRecord *)GetWindowLongPtrA(WhiteSlateWindow, WND_LONG_OFFSET(0)) : nullptr;
}

void WhiteSlateRecord::Render(wb::ImageId which, const DrawRecord &r, uint32_t from, uint32_t to)
{
    HDC dc = imageDc[which];
    if (!dc)
        return;
    if (r.tool == TOOL_TEXT) {
        RenderText(this, dc, which, r);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, r.tool == TOOL_BRUSH ? 1 : r.size, Colour(r.colours >> 4));
    HBRUSH brush = r.flags && r.tool != TOOL_PENCIL ? CreateSolidBrush(Colour(r.colours & 15)) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush ? (HGDIOBJ)brush : GetStockObject(NULL_BRUSH));
    for (uint32_t i = from; i < to; i++) {
        Point p = r.points[i];
        switch (r.tool) {
        case TOOL_BRUSH: {
            RECT b = BrushShape(p, r.size);
            if (r.size >= 4)
                Ellipse(dc, b.left, b.top, b.right, b.bottom);
            else
                Rectangle(dc, b.left, b.top, b.right, b.bottom);
            break;
        }
        case TOOL_LINE: Line(dc, r.points[0], p, r.size); break;
        case TOOL_RECTANGLE:
        case TOOL_ELLIPSE: Shape(dc, r.tool, r.points[0], p, r.size); break;
        case TOOL_PENCIL:
            if (i > 0)
                Line(dc, r.points[i - 1], p, r.size);
            break;
        default: break;
        }
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (brush)
        DeleteObject(brush);
}

void WhiteSlateRecord::RestoreScreen(const wb::Rect &area)
{
    if (IsEmptyRect(area))
        return;
    BitBlt(imageDc[SCREEN_IMAGE], area.left, area.top, area.right - area.left, area.bottom - area.top,
           imageDc[COMMITTED_IMAGE], area.left, area.top, SRCCOPY);
}

void WhiteSlateRecord::CopyImage(wb::ImageId to, wb::ImageId from)
{
    BitBlt(imageDc[to], 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, imageDc[from], 0, 0, SRCCOPY);
}

void WhiteSlateRecord::OutOfMemory() { ShowWBMemoryMessage(); }

// ---- images -------------------------------------------------------------

static HPALETTE MakeDrawPalette()
{
    HRSRC found = FindResourceA(AppInstance, "WB_DRAWAREA_BMP", (LPCSTR)RT_BITMAP);
    HGLOBAL loaded = found ? LoadResource(AppInstance, found) : nullptr;
    const BITMAPINFOHEADER *header = loaded ? (const BITMAPINFOHEADER *)LockResource(loaded) : nullptr;
    if (!header || SizeofResource(AppInstance, found) < sizeof(BITMAPINFOHEADER))
        return nullptr;
    int count = 0;
    HPALETTE palette = CreateDibPalette(header, &count);
    if (!palette)
        ShowWBMemoryMessage();
    return palette;
}

BOOL LoadDrawImages(WhiteSlateRecord *s)
{
    s->drawPalette = MakeDrawPalette();
    if (!s->drawPalette)
        return FALSE;
    HBITMAP start = (HBITMAP)LoadImageA(AppInstance, "WB_DRAWAREA_BMP", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!start)
        return FALSE;
    HDC screen = GetDC(nullptr);
    HDC startDc = CreateCompatibleDC(screen);
    HGDIOBJ oldStart = SelectObject(startDc, start);
    BITMAPINFO info;
    ZeroMemory(&info, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = PICTURE_WIDTH;
    info.bmiHeader.biHeight = -PICTURE_HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    BOOL ok = TRUE;
    for (int i = 0; i < IMAGE_COUNT && ok; i++) {
        void *bits = nullptr;
        s->image[i] = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        s->imageDc[i] = CreateCompatibleDC(screen);
        ok = s->image[i] && s->imageDc[i];
        if (ok) {
            s->oldImage[i] = (HBITMAP)SelectObject(s->imageDc[i], s->image[i]);
            BitBlt(s->imageDc[i], 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, startDc, 0, 0, SRCCOPY);
        }
    }
    SelectObject(startDc, oldStart);
    DeleteDC(startDc);
    DeleteObject(start);
    ReleaseDC(nullptr, screen);
    if (!ok)
        ShowWBMemoryMessage();
    return ok;
}

void FreeDrawImages(WhiteSlateRecord *s)
{
    for (int i = 0; i < IMAGE_COUNT; i++) {
        if (s->imageDc[i]) {
            if (s->oldImage[i])
                SelectObject(s->imageDc[i], s->oldImage[i]);
            DeleteDC(s->imageDc[i]);
        }
        if (s->image[i])
            DeleteObject(s->image[i]);
        s->imageDc[i] = nullptr;
        s->image[i] = nullptr;
    }
    if (s->drawPalette)
        DeleteObject(s->drawPalette);
    s->drawPalette = nullptr;
}

// ---- repainting ---------------------------------------------------------

// Drawing what messages left, baking and redrawing go on in steps of
// bounded work, each when the window has nothing else to do (a timer
// message comes after every other).  A stream of messages can keep the
// timer's turn from coming: a step then goes with them, once in so many
// milliseconds.
enum { PICTURE_TIMER = 1, STARVED_MS = 100, IDLE_SLICE_MS = 25 };

HCURSOR SlateCursor(const WhiteSlateRecord *s, HCURSOR cursor)
{
    return s->undoWaiting && s->focus ? LoadCursorA(nullptr, IDC_WAIT) : cursor;
}

// The local undo is shown: its redraw is swapped in.
static void EndLocalUndo(WhiteSlateRecord *s)
{
    if (!s->undoWaiting || int32_t(s->history.redraws - s->undoShownAt) < 0)
        return;
    s->undoWaiting = FALSE;
    ShowWBHelpText(s->undoName, s->undoOutcome, "");
    if (GetCursor() == LoadCursorA(nullptr, IDC_WAIT))
        SetCursor(s->undoCursor);
}

static void ShowSteps(WhiteSlateRecord *s)
{
    wb::Rect area = TakeSteppedArea(&s->history);
    if (s->history.redrawn) {
        s->history.redrawn = false;
        RepaintWholeDraw(s);
    } else if (s->drawArea && !IsEmptyRect(area)) {
        RECT r = Visible(s, area);
        InvalidateRect(s->drawArea, &r, FALSE);
    }
    EndLocalUndo(s);
}

// A step, and more while nothing else waits for the window (for a slice
// of time at most): the picture takes the time the window would spend
// idle, and whatever comes waits for one step at most.
void ContinueWBRebuild(WhiteSlateRecord *s)
{
    DWORD start = GetTickCount();
    bool done;
    do
        done = ContinueRebuild(&s->history, PICTURE_STEP_WORK);
    while (!done && !HIWORD(GetQueueStatus(QS_ALLINPUT & ~QS_TIMER)) && GetTickCount() - start < IDLE_SLICE_MS);
    s->lastStep = GetTickCount();
    if (done) {
        KillTimer(s->drawArea, PICTURE_TIMER);
        s->stepping = FALSE;
    }
    ShowSteps(s);
}

static void KeepPictureWorkGoing(WhiteSlateRecord *s)
{
    if (!s->drawArea || !RebuildPending(&s->history))
        return;
    if (!s->stepping) {
        s->stepping = SetTimer(s->drawArea, PICTURE_TIMER, USER_TIMER_MINIMUM, nullptr) != 0;
        s->lastStep = GetTickCount();
    } else if (GetTickCount() - s->lastStep >= STARVED_MS) {
        ContinueWBRebuild(s);
    }
}

void RepaintDraw(WhiteSlateRecord *s, DrawRecord *record)
{
    if (!record)
        return;
    wb::Rect area = InvalidateDraw(record);
    ComposeDraws(&s->history);
    // The opening clear comes before the drawing area: a null window here
    // would repaint every window on the desktop.
    if (!s->drawArea)
        return;
    RECT r = Visible(s, area);
    if (!IsRectEmpty(&r))
        InvalidateRect(s->drawArea, &r, FALSE);
    // At once, but no more often than the display shows it: a burst of
    // messages read in one go would otherwise hand the picture to the
    // screen once for each.
    if (GetTickCount() - s->lastPaint >= kDisplayFrameMs)
        UpdateWindow(s->drawArea);
    KeepPictureWorkGoing(s);
}

void RepaintWholeDraw(WhiteSlateRecord *s)
{
    if (!s->drawArea)
        return;
    InvalidateRect(s->drawArea, nullptr, FALSE);
    UpdateWindow(s->drawArea);
}

// ---- local draws --------------------------------------------------------

void DestroyWBCaret(WhiteSlateRecord *s)
{
    if (s->CaretMade) {
        DestroyCaret();
        s->CaretMade = FALSE;
    }
}

void StopLocalDraw(WhiteSlateRecord *s)
{
    s->DrawingNow = FALSE;
    FinishCurrentDraw(&s->history);
}

// Ends the local draw in progress as the release of the mouse button at p
// does: the draw is finished, its last points go out with the done flag and
// the pictures follow.  A text entry is ended, which tells the peers.
static void EndLocalDraw(WhiteSlateRecord *s, Point p)
{
    DrawRecord *r = s->history.CurrentDraw;
    // Cleared first: giving up the capture below comes back here.
    s->DrawingNow = FALSE;
    if (r && r->tool != TOOL_TEXT) {
        FinishCurrentDraw(&s->history);
        AddDrawPoint(&s->history, p, r);
    } else {
        FinishCurrentDraw(&s->history);
    }
    if (GetCapture() == s->drawArea)
        ReleaseCapture();
    RepaintDraw(s, r);
}

BOOL LocalDragging(const WhiteSlateRecord *s)
{
    const DrawRecord *r = s->history.CurrentDraw;
    return s->DrawingNow && r && r->tool != TOOL_TEXT;
}

void AbandonLocalDraw(WhiteSlateRecord *s)
{
    if (!s->DrawingNow)
        return;
    DrawRecord *r = s->history.CurrentDraw;
    // No release point: the stroke ends where it was last drawn.
    EndLocalDraw(s, r ? LastPoint(*r) : UnsetPoint());
}

static void DrawOnButtonDown(WhiteSlateRecord *s, BOOL left, int x, int y)
{
    uint8_t pressed = left ? WBTools.LeftColour : WBTools.RightColour;
    uint8_t other = left ? WBTools.RightColour : WBTools.LeftColour;
    uint8_t colours = uint8_t((pressed & 15) << 4 | (other & 15));
    uint8_t tool = WBTools.CurrentTool;
    DrawHistory *h = &s->history;
    DrawRecord *record = nullptr;
    Point p = {int16_t(x), int16_t(y)};
    // A press while a draw is in progress (the other button in a drag, or
    // a new place for the text) ends that draw first, as a release would:
    // its last points go out before the next draw begins.
    AbandonLocalDraw(s);
    if (tool == TOOL_BRUSH) {
        int32_t shape = s->lists->lists[LIST_BRUSHES].selected;
        colours = uint8_t((other & 15) << 4 | (pressed & 15));
        record = NewDrawRecord(h, uint8_t(shape >= 0 && shape < BRUSH_SHAPE_COUNT ? shape : 2), TOOL_BRUSH, colours,
                               1, 1, nullptr);
    } else if (tool == TOOL_TEXT) {
        uint8_t size = uint8_t(SelectedItem(s->lists->lists[LIST_SIZES]));
        int height = TextHeightOf(size);
        if (!s->CaretMade) {
            s->CaretMade = CreateCaret(s->frame, nullptr, 3, height);
        }
        SetCaretPos(WB_EDGE + x, WB_EDGE + y + CaretDrop(height));
        ShowCaret(s->frame);
        Point at = {int16_t(x), int16_t(y - int(std::trunc(0.2 * height)))};
        record = NewTextRecord(h, colours, uint8_t(SelectedItem(s->lists->lists[LIST_FONTS])), size,
                               WBTools.TextStyle, at, nullptr);
    } else {
        record = NewDrawRecord(h, WBTools.penWidth, tool, colours, WBTools.FillMode, WBTools.TrailsMode, nullptr);
    }
    if (!record)
        return;
    h->CurrentDraw = record;
    if (tool != TOOL_TEXT)
        AddDrawPoint(h, p, record);
    s->DrawingNow = TRUE;
    RepaintDraw(s, record);
    if (tool != TOOL_TEXT)
        SetCapture(s->drawArea);
}

static void SetDrawCursor(WhiteSlateRecord *s)
{
    uint8_t tool = WBTools.CurrentTool;
    SetCursor(SlateCursor(s, tool == TOOL_TEXT                                 ? s->textCursor
                             : (tool == TOOL_PENCIL || tool == TOOL_BRUSH) ? s->pencilCursor
                                                                           : s->shapeCursor));
}

static void DrawOnMouseMove(WhiteSlateRecord *s, int x, int y)
{
    SetDrawCursor(s);
    if (s->hintPending) {
        s->hintPending = FALSE;
        if (!s->hintHeld) {
            HelpIds hint = DrawHint(WBTools);
            SetWBHelp(hint.id1, hint.id2);
        }
    }
    s->hintHeld = FALSE;
    DrawRecord *r = s->history.CurrentDraw;
    if (!s->DrawingNow || WBTools.CurrentTool == TOOL_TEXT || !r || r->tool == TOOL_TEXT)
        return;
    Point q = {int16_t(x), int16_t(y)};
    Point last = LastPoint(*r);
    if (q.x == last.x && q.y == last.y)
        return;
    if (IsRubberBand(*r))
        MoveRubberBand(r, q);
    else
        AddDrawPoint(&s->history, q, r);
    RepaintDraw(s, r);
}

static void DrawOnButtonUp(WhiteSlateRecord *s, int x, int y)
{
    SetDrawCursor(s);
    if (!s->DrawingNow || WBTools.CurrentTool == TOOL_TEXT)
        return;
    // The finished draw reaches the committed picture by itself: copying
    // the screen there would bake in the unfinished texts shown on it.
    EndLocalDraw(s, Point{int16_t(x), int16_t(y)});
}

// Another window took the mouse in the middle of a drag (a dialog that
// popped up, say): the drag ends there.  A text entry holds no capture,
// and the drawing area taking the mouse once more loses nothing.
static void DrawOnCaptureLost(WhiteSlateRecord *s, HWND taker)
{
    if (taker != s->drawArea && LocalDragging(s))
        AbandonLocalDraw(s);
}

void DrawAreaChar(WhiteSlateRecord *s, UINT ch)
{
    DrawRecord *r = s->history.CurrentDraw;
    if (!s->DrawingNow || WBTools.CurrentTool != TOOL_TEXT || !r || r->tool != TOOL_TEXT)
        return;
    s->CaretDue = TRUE;
    TypeTextChar(&s->history, uint8_t(ch), r);
    RepaintDraw(s, s->history.CurrentDraw);
}

static void DrawOnPaint(HWND hwnd, WhiteSlateRecord *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (s)
        s->lastPaint = GetTickCount();
    if (s && s->imageDc[SCREEN_IMAGE]) {
        if (s->drawPalette) {
            SelectPalette(dc, s->drawPalette, FALSE);
            RealizePalette(dc);
        }
        // The caret belongs to the frame, so painting the drawing area does
        // not hide it: drawn over a shown caret, the picture would keep a
        // bar of it once the caret blinks or goes.
        if (s->CaretMade)
            HideCaret(s->frame);
        BitBlt(dc, 0, 0, s->W, s->H - 18, s->imageDc[SCREEN_IMAGE], 0, 0, SRCCOPY);
        if (s->CaretMade)
            ShowCaret(s->frame);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WBDrawAreaWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WhiteSlateRecord *s = OpenSlate();
    if (!s || s->drawArea != hwnd)
        return msg == WM_PAINT || msg == WM_SETCURSOR ? (ValidateRect(hwnd, nullptr), 0)
                                                      : DefWindowProcA(hwnd, msg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT: DrawOnPaint(hwnd, s); return 0;
    case WM_SETCURSOR: return TRUE;
    case WM_MOUSEMOVE: DrawOnMouseMove(s, x, y); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: DrawOnButtonDown(s, msg == WM_LBUTTONDOWN, x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: DrawOnButtonUp(s, x, y); return 0;
    case WM_CAPTURECHANGED: DrawOnCaptureLost(s, (HWND)lParam); return 0;
    case WM_TIMER: ContinueWBRebuild(s); return 0;
    case WM_CREATE:
    case WM_DESTROY: return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

BOOL CreateDrawArea(WhiteSlateRecord *s)
{
    s->drawArea = CreateWindowExA(0, "MVWBDrawArea", LoadResString(IDS_WB_TITLE), WS_CHILD, WB_EDGE, WB_EDGE, s->W,
                                  s->H - 18, s->frame, nullptr, AppInstance, nullptr);
    return s->drawArea != nullptr;
}

// ---- clear, undo, copy --------------------------------------------------

DrawRecord *ClearWhiteSlate(WhiteSlateRecord *s, UINT button, BOOL send)
{
    DrawHistory *h = &s->history;
    if (h->CurrentDraw) {
        FinishCurrentDraw(h);
        if (h->CurrentDraw->tool == TOOL_TEXT)
            h->CurrentDraw->drawn = 1;
    }
    // Every draw under the clear is complete, as at the peers that receive
    // it: a peer's text left unfinished would otherwise stay on top.
    MarkAllDone(h);
    uint8_t colours = 8;
    if (WBTools.ColourClearing) {
        BOOL left = button == WM_LBUTTONUP;
        uint8_t fill = left ? WBTools.LeftColour : WBTools.RightColour;
        uint8_t pen = left ? WBTools.RightColour : WBTools.LeftColour;
        colours = uint8_t((pen & 15) << 4 | (fill & 15));
    }
    DrawRecord *r = NewDrawRecord(h, 4, TOOL_RECTANGLE, colours, 1, 0, nullptr);
    if (!r)
        return nullptr;
    AddDrawPoint(h, Point{0, 0}, r);
    Point corner = {PICTURE_WIDTH, PICTURE_HEIGHT};
    if (send) {
        r->done = 1;
        AddDrawPoint(h, corner, r);
    } else {
        AddDrawPoint(h, corner, r);
        r->done = 1;
    }
    RepaintDraw(s, r);
    return r;
}

static BOOL ConfirmClear(WhiteSlateRecord *s)
{
    return DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_WB_CLEAR_CONFIRM), s->frame, ClearConfirmDlgProc, 0) ==
           TRUE;
}

// Undo or redo of the local (sender none) or a peer's last draw.  The
// pictures follow in steps while the window keeps showing new draws, so
// that a burst of a peer's undos costs no more than the redraw under way
// and one more.  The user who clicked waits for the own undo: the wait
// cursor and the help line say so until its redraw is shown (a light
// picture is done with the first step, taken at once).
static void RunUndo(WhiteSlateRecord *s, ConnectionRecord *sender)
{
    SetWBHelp(IDS_WB_UNDOING, 0);
    DrawRecord *r = nullptr;
    UndoOutcome done = UndoDraw(&s->history, sender, &r);
    if (done == UNDO_NO_RECORD) {
        if (!sender)
            SetWBHelp(IDS_WB_TOO_OLD, 0);
        return;
    }
    UINT name = IsClearDraw(*r) ? IDS_WB_CLEAR_NAME : IDS_WB_TOOL_BASE + r->tool;
    UINT outcome = done == UNDO_UNDONE ? IDS_WB_UNDONE : IDS_WB_REDONE;
    if (sender) {
        KeepPictureWorkGoing(s);
        std::string by = std::string(LoadResString(IDS_WB_BY)) + WBPeerName(sender);
        ShowWBHelpText(name, outcome, by.c_str());
        return;
    }
    if (!s->undoWaiting && s->focus)
        s->undoCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    s->undoWaiting = TRUE;
    s->undoName = name;
    s->undoOutcome = outcome;
    s->undoShownAt = RedrawsToShowUndos(&s->history);
    ContinueWBRebuild(s);
    KeepPictureWorkGoing(s);
}

void UndoLocalDraw(WhiteSlateRecord *s) { RunUndo(s, nullptr); }

void ReceiveWBUndo(WhiteSlateRecord *s, ConnectionRecord *sender) { RunUndo(s, sender); }

static void CopyToClipboard(WhiteSlateRecord *s)
{
    if (!OpenClipboard(s->frame))
        return;
    EmptyClipboard();
    HDC screen = GetDC(nullptr);
    HBITMAP copy = CreateCompatibleBitmap(screen, PICTURE_WIDTH, PICTURE_HEIGHT);
    if (copy) {
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, copy);
        BitBlt(dc, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, s->imageDc[SCREEN_IMAGE], 0, 0, SRCCOPY);
        SelectObject(dc, old);
        DeleteDC(dc);
        if (!SetClipboardData(CF_BITMAP, copy))
            DeleteObject(copy);
    }
    ReleaseDC(nullptr, screen);
    CloseClipboard();
    SetWBHelp(IDS_WB_COPIED, 0);
}

void DoRightTool(WhiteSlateRecord *s, int id, UINT button)
{
    switch (id) {
    case ZONE_CLEAR: {
        if (WBTools.WarnOnClear) {
            BOOL yes = ConfirmClear(s);
            // The WhiteSlate may have closed while the question was up.
            if (OpenSlate() != s || !yes)
                return;
        }
        // No clear while a peer's draws fill the wait to be baked in.
        if (DrawRecord *r = ClearWhiteSlate(s, button, TRUE)) {
            s->history.CurrentDraw = r;
            SetWBHelp(IDS_WB_CLEARED, 0);
        }
        break;
    }
    case ZONE_UNDO:
        if (s->history.CurrentDraw) {
            uint8_t undo[UNDO_SIZE];
            BuildUndo(undo, sizeof(undo));
            s->Send(undo, sizeof(undo));
            UndoLocalDraw(s);
        } else {
            SetWBHelp(IDS_WB_TOO_OLD, 0);
        }
        break;
    case ZONE_COPY: CopyToClipboard(s); break;
    default: break;
    }
}

void ReceiveWBDraw(WhiteSlateRecord *s, const uint8_t *msg, uint16_t n, ConnectionRecord *sender)
{
    DrawRecord *r = nullptr;
    ReceiveOutcome got = msg[0] == WB_DRAW_START ? ReceiveDrawStart(&s->history, msg, n, sender, &r)
                                                 : ReceiveMorePoints(&s->history, msg, n, sender, &r);
    if (got == RECEIVE_DROPPED)
        return;
    if (got == RECEIVE_CLEAR) {
        // The local draw in progress stops as it is: nothing more of it
        // goes out.
        if (s->DrawingNow) {
            s->DrawingNow = FALSE;
            if (GetCapture() == s->drawArea)
                ReleaseCapture();
        }
        std::string by = std::string(LoadResString(IDS_WB_BY)) + WBPeerName(sender);
        ShowWBHelpText(IDS_WB_CLEARED, 0, by.c_str());
    }
    RepaintDraw(s, r);
}

void CentreOverWhiteSlate(HWND window)
{
    RECT client, own;
    if (!WhiteSlateWindow || !GetClientRect(WhiteSlateWindow, &client) || !GetWindowRect(window, &own))
        return;
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(WhiteSlateWindow, &centre);
    int w = own.right - own.left, h = own.bottom - own.top;
    int x = centre.x - w / 2, y = centre.y - h / 2;
    SetWindowPos(window, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ClearConfirmDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_INITDIALOG:
        CentreOverWhiteSlate(dialog);
        CheckDlgButton(dialog, IDC_WB_NO_WARN, BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        WBTools.WarnOnClear = IsDlgButtonChecked(dialog, IDC_WB_NO_WARN) != BST_CHECKED;
        if (LOWORD(wParam) == IDYES)
            EndDialog(dialog, TRUE);
        else if (LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, FALSE);
        return TRUE;
    default: return FALSE;
    }
}
