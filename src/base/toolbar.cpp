// The toolbar control "MirvakTool": bitmap buttons with check and group
// behaviour, a colour palette with its sample or a label with its flash,
// and the tooltip pop-up that all bars share.  What the palette changes and
// what the label says belong to the bar's creator, through its TbParams.
#include "base/toolbar.h"

#include "base/bars.h"
#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/colors.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"

// Holds a private record per bar, reached through window long 0, and drives it from the window
// procedure. Buttons are laid out again before each paint or button redraw, and state changes end
// in an invalidation, so WM_PAINT does the drawing. A left press captures the mouse and notes the
// held button; the release sends WM_COMMAND to the notify window as its last act. The bars share
// one tooltip: a mouse move starts a delay timer on the bar, its expiry shows the pop-up, and a
// second timer hides it. The record has to exist before other messages are handled, and it goes at
// WM_DESTROY.
static_assert(IDS_TIP_COLORS == IDS_TIP_PALETTE && IDS_TIP_CURRENT == IDS_TIP_SAMPLE,
              "the palette tips of the resource script and of the bar logic agree");

namespace {

// One image strip: its images are numbered after those of the strips
// added before it.
struct TbStrip {
    int count;
    HINSTANCE instance;
    int id;
    // Owned by the strip; FreeRecord deletes it. Null also after a failed load, so the next draw
    // tries again.
    HBITMAP bitmap; // loaded when first drawn
};

// The record of one bar, in window long 0.
struct ToolbarRecord {
    // Nonzero paints the label in its highlight colours; TbFlashTick updates it together with
    // flashLeft.
    uint32_t flashOn;
    uint32_t flashLeft;
    int pressed; // index + 1 of the button held with the mouse, 0 none
    // The parent at creation; it receives the bar's WM_COMMAND and the messages forwarded from
    // child controls.
    HWND notify;
    int stripCount;
    // Exactly stripCount entries long, replaced by a longer array on each AddStrip.
    TbStrip *strips;
    int buttonCount;
    int buttonCapacity;
    // The bar's own copy, so the creator's structure may go once the window exists; what its
    // pointers refer to must outlive the bar.
    TbParams params;
    TbButton *buttons;
    int *lefts; // layout of the buttons, as many as buttonCapacity
};

// Far more than any bar has; keeps the size arithmetic of growing safe.
const int kMaxButtons = 1024;
const int kMaxStrips = 64;

// The pointer must rest this long before a tip shows; the tip then stays for kTipShowMs unless the
// pointer moves or a button is pressed.
const UINT kTipDelayMs = 666;
const UINT kTipShowMs = 3333;
const UINT kFlashMs = 400;

// The one tooltip of all bars.
struct ToolTipWindow {
    // Holds the bar the tip belongs to, the resting point in screen coordinates and the tip's
    // string number. The bar is kept as an integer and may outlive its window, which is why
    // StopTipTimers tests it with IsWindow.
    TipState state;
    HWND popup;
};
ToolTipWindow ToolTip;

// Null until WM_CREATE has stored the record and again after WM_DESTROY; ToolbarWndProc then falls
// back to the default procedure.
ToolbarRecord *GetRecord(HWND hwnd)
{
    return (ToolbarRecord *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

COLORREF TableColor(int index)
{
    // The mask keeps any index inside the sixteen entries: 18 reads entry 2.
    const ColorRgb &c = ColorTable[index & 15];
    return RGB(c.red, c.green, c.blue);
}

// A bar with a label (a chat window's) has no palette, and the other way
// round.
bool IsMainBar(const ToolbarRecord *rec)
{
    return rec->params.labelText == nullptr;
}

int ClientWidth(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right;
}

// Fills lefts and returns the x position that the label, palette and sample are placed or tested
// against. Call it before reading lefts: growing the arrays or changing a button's visibility
// leaves the old values stale.
int LayoutBar(ToolbarRecord *rec)
{
    return TbLayout(rec->buttons, rec->buttonCount, rec->params.metrics, rec->lefts);
}

// ---- buttons and strips -------------------------------------------------

BOOL GrowButtons(ToolbarRecord *rec, int extra)
{
    // Compared by subtraction, so a huge extra cannot overflow the sum below.
    if (extra < 0 || extra > kMaxButtons - rec->buttonCount)
        return FALSE;
    int need = rec->buttonCount + extra;
    if (need <= rec->buttonCapacity)
        return TRUE;
    // Eight spare places save a reallocation for the next few single inserts: 20 buttons asked of
    // an empty bar give a capacity of 28.
    int capacity = need + 8;
    TbButton *buttons = (TbButton *)AllocGlobalMem(sizeof(TbButton) * capacity);
    int *lefts = (int *)AllocGlobalMem(sizeof(int) * capacity);
    // Both arrays must be there before the record is touched; on failure the bar keeps its old
    // buttons and capacity.
    if (!buttons || !lefts) {
        FreeGlobalMem(&buttons);
        FreeGlobalMem(&lefts);
        return FALSE;
    }
    if (rec->buttonCount)
        CopyMemory(buttons, rec->buttons, sizeof(TbButton) * rec->buttonCount);
    // The old lefts are dropped without copying, because LayoutBar computes them anew before they
    // are read.
    FreeGlobalMem(&rec->buttons);
    FreeGlobalMem(&rec->lefts);
    rec->buttons = buttons;
    rec->lefts = lefts;
    rec->buttonCapacity = capacity;
    return TRUE;
}

// Makes room first, since GrowButtons may replace the button array, then opens a gap and copies
// the new buttons in. An index out of range, such as -1, appends. With 5 buttons, inserting 2 at
// index 1 moves 4 records from place 1 to place 3. On failure nothing has changed. The caller
// repaints.
BOOL InsertButtons(ToolbarRecord *rec, int index, const TbButton *buttons, int count)
{
    if (count < 0 || (count > 0 && !buttons) || !GrowButtons(rec, count))
        return FALSE;
    if (index < 0 || index > rec->buttonCount)
        index = rec->buttonCount;
    MoveMemory(rec->buttons + index + count, rec->buttons + index,
               sizeof(TbButton) * (rec->buttonCount - index));
    for (int i = 0; i < count; i++) {
        rec->buttons[index + i] = buttons[i];
        // Done on the bar's copy, so the caller's buttons stay as they were.
        TbFixSeparator(&rec->buttons[index + i], rec->params.metrics);
    }
    rec->buttonCount += count;
    // The held button is known by index, which may now name another button, so a press in progress
    // is dropped.
    rec->pressed = 0;
    return TRUE;
}

// Returns the number of the strip's first image, the sum of the counts before it, or -1 on
// failure. With strips of 10 and 5 images already there, the next one starts at 15. Buttons refer
// to images by these numbers, so the order of adding strips matters.
int AddStrip(ToolbarRecord *rec, int count, HINSTANCE instance, int id)
{
    if (count <= 0 || count > kMaxButtons || rec->stripCount >= kMaxStrips)
        return -1;
    TbStrip *strips = (TbStrip *)AllocGlobalMem(sizeof(TbStrip) * (rec->stripCount + 1));
    if (!strips)
        return -1;
    int first = 0;
    for (int i = 0; i < rec->stripCount; i++) {
        // Copies the bitmap handle too; ownership passes to the new array, so the old one is freed
        // without deleting bitmaps.
        strips[i] = rec->strips[i];
        first += rec->strips[i].count;
    }
    strips[rec->stripCount].count = count;
    strips[rec->stripCount].instance = instance;
    strips[rec->stripCount].id = id;
    strips[rec->stripCount].bitmap = nullptr;
    FreeGlobalMem(&rec->strips);
    rec->strips = strips;
    rec->stripCount++;
    return first;
}

// The strip holding an image and the image's place in it.
TbStrip *FindImage(ToolbarRecord *rec, int image, int *local)
{
    if (image < 0)
        return nullptr;
    // Takes each strip's count off until the number falls inside one: with strips of 10 and 5,
    // image 12 becomes image 2 of the second strip.
    for (int i = 0; i < rec->stripCount; i++) {
        if (image < rec->strips[i].count) {
            *local = image;
            TbStrip *strip = &rec->strips[i];
            if (!strip->bitmap)
                strip->bitmap = LoadBitmapA(strip->instance, MAKEINTRESOURCEA(strip->id));
            rec->params.selectedStrip = i;
            // A strip whose bitmap did not load counts as no image, and callers then draw nothing
            // for it.
            return strip->bitmap ? strip : nullptr;
        }
        image -= rec->strips[i].count;
    }
    return nullptr;
}

void FreeRecord(ToolbarRecord *rec)
{
    // The bitmaps go first, while the array that holds their handles still exists; strips that
    // were never drawn have none.
    for (int i = 0; i < rec->stripCount; i++)
        if (rec->strips[i].bitmap)
            DeleteObject(rec->strips[i].bitmap);
    FreeGlobalMem(&rec->strips);
    FreeGlobalMem(&rec->buttons);
    FreeGlobalMem(&rec->lefts);
    FreeGlobalMem(&rec);
}

// ---- drawing -------------------------------------------------------------

// Copies one image of the strips (row 0 normal, 1 checked, 2 disabled).
void DrawImage(HDC hdc, HDC mem, ToolbarRecord *rec, int image, int row, int x, int y)
{
    int local;
    TbStrip *strip = FindImage(rec, image, &local);
    if (!strip)
        return;
    const TbMetrics &m = rec->params.metrics;
    // The old bitmap is put back after the copy, so the strip's bitmap is not left selected in the
    // memory DC, where it could be neither selected elsewhere nor deleted.
    HGDIOBJ old = SelectObject(mem, strip->bitmap);
    BitBlt(hdc, x, y, m.imageWidth, m.imageHeight, mem, local * m.imageWidth, row * m.imageHeight, SRCCOPY);
    SelectObject(mem, old);
}

void FillBox(HDC hdc, int left, int top, int right, int bottom, COLORREF colour)
{
    RECT rc = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
}

void DrawLine(HDC hdc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// Paints the label from just right of the buttons to two pixels short of the bar's right edge.
// PaintBar calls it for bars whose labelText is set, so the callback is used here without a test.
void DrawPeerLabel(HDC hdc, HDC mem, ToolbarRecord *rec, int endX, int w)
{
    const TbMetrics &m = rec->params.metrics;
    int top = TbButtonTop(m);
    int bottom = top + m.buttonHeight;
    // The divider is the right-hand border column of the first image.
    int local;
    TbStrip *strip = FindImage(rec, 0, &local);
    int x = endX + 1;
    if (strip) {
        HGDIOBJ old = SelectObject(mem, strip->bitmap);
        BitBlt(hdc, x, top, 1, m.imageHeight, mem, m.imageWidth - 1, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    int left = x + 1;
    int right = w - 2;
    // A bar too narrow for the label gets the divider and nothing more.
    if (right <= left)
        return;
    bool flash = rec->flashOn != 0;
    FillBox(hdc, left, top, right, bottom, TableColor(flash ? 10 : 15));
    // LineTo leaves out its end point: this line stops one pixel below the top, and the next one
    // starts in that corner.
    DrawLine(hdc, left, bottom - 1, left, top, RGB(255, 255, 255));
    DrawLine(hdc, left, top, right, top, RGB(255, 255, 255));
    COLORREF edge = TableColor(flash ? 2 : 7);
    DrawLine(hdc, left, bottom - 1, right, bottom - 1, edge);
    DrawLine(hdc, right - 1, top, right - 1, bottom, edge);
    DrawLine(hdc, 0, top, 0, bottom, RGB(0, 0, 0));

    // Empty beforehand and terminated again afterwards, so a callback that writes nothing or fills
    // the whole buffer still leaves a valid string.
    char text[256] = "";
    rec->params.labelText(rec->params.owner, text, sizeof(text));
    text[sizeof(text) - 1] = 0;
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(ANSI_VAR_FONT));
    SIZE size = {0, 0};
    int len = lstrlenA(text);
    GetTextExtentPoint32A(hdc, text, len, &size);
    int tx = PeerLabelX(left, right, size.cx);
    int ty = top + (m.buttonHeight - size.cy) / 2;
    // Keeps text wider than the label off its one-pixel border.
    RECT clip = {left + 1, top + 1, right - 1, bottom - 1};
    SetBkMode(hdc, TRANSPARENT);
    // Grey text one pixel down and to the right comes first, as a shadow; the black text then goes
    // over it.
    SetTextColor(hdc, RGB(128, 128, 128));
    ExtTextOutA(hdc, tx + 1, ty + 1, ETO_CLIPPED, &clip, text, len, nullptr);
    SetTextColor(hdc, RGB(0, 0, 0));
    ExtTextOutA(hdc, tx, ty, ETO_CLIPPED, &clip, text, len, nullptr);
    SelectObject(hdc, oldFont);
}

void DrawPalette(HDC hdc, int w)
{
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    for (int row = 0; row < 2; row++) {
        for (int k = 0; k < 8; k++) {
            HBRUSH brush = CreateSolidBrush(TableColor(row * 8 + k));
            HGDIOBJ old = SelectObject(hdc, brush);
            Rectangle(hdc, w - 133 + 12 * k, row ? 14 : 1, w - 120 + 12 * k, row ? 28 : 15);
            SelectObject(hdc, old);
            DeleteObject(brush);
        }
    }
    SelectObject(hdc, oldPen);
}

void DrawSample(HDC hdc, HDC mem, ToolbarRecord *rec, int w)
{
    // The strip image lies underneath, so it must be drawn before the box and the letter.
    DrawImage(hdc, mem, rec, 7, 2, w - 36, 0);
    uint8_t colour = rec->params.sampleColor ? rec->params.sampleColor() : 0;
    // With remote colours off, the sample shows the system's window colour and ignores the
    // background half of the chosen colour.
    COLORREF back = UseRemoteColors ? TableColor(BackColorIndex(colour)) : GetSysColor(COLOR_WINDOW);
    FillBox(hdc, w - 32, 4, w - 8, 25, back);
    HFONT font = CreateFontA(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_ROMAN, "Times New Roman");
    HGDIOBJ oldFont = SelectObject(hdc, font);
    UINT oldAlign = SetTextAlign(hdc, TA_CENTER | TA_TOP);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, TableColor(TextColorIndex(colour)));
    // Centred on w - 20, the middle of the box from w - 32 to w - 8.
    TextOutA(hdc, w - 20, -1, "T", 1);
    SetTextAlign(hdc, oldAlign);
    SelectObject(hdc, oldFont);
    DeleteObject(font);
}

// LayoutBar comes first because the loop reads lefts and the right-hand part needs the end
// position. Buttons are drawn from the strips, then a label bar gets its label and a main bar its
// palette and sample, each only where it fits.
void PaintBar(HWND hwnd, ToolbarRecord *rec, HDC hdc)
{
    const TbMetrics &m = rec->params.metrics;
    int endX = LayoutBar(rec);
    int w = ClientWidth(hwnd);
    int top = TbButtonTop(m);
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem)
        return;
    // Counts the paints that currently use a memory DC; each increment is matched by the decrement
    // before the DC is deleted.
    rec->params.contextUses++;
    for (int i = 0; i < rec->buttonCount; i++) {
        const TbButton &b = rec->buttons[i];
        if ((b.state & BUTTON_HIDDEN) || (b.style & BUTTON_SEPARATOR))
            continue;
        DrawImage(hdc, mem, rec, b.image, TbImageRow(b.state), rec->lefts[i], top);
    }
    if (!IsMainBar(rec)) {
        DrawPeerLabel(hdc, mem, rec, endX, w);
    } else {
        if (TbPaletteShown(endX, w))
            DrawPalette(hdc, w);
        if (TbSampleShown(endX, w))
            DrawSample(hdc, mem, rec, w);
    }
    rec->params.contextUses--;
    DeleteDC(mem);
}

// Draws one button at once.
void DrawButtonNow(HWND hwnd, ToolbarRecord *rec, int index)
{
    LayoutBar(rec);
    // The index is tested before lefts is read. A negative left means that the button has no place
    // on the bar.
    if (index < 0 || index >= rec->buttonCount || rec->lefts[index] < 0)
        return;
    const TbMetrics &m = rec->params.metrics;
    int top = TbButtonTop(m);
    RECT rc = {rec->lefts[index], top, rec->lefts[index] + m.imageWidth, top + m.buttonHeight};
    InvalidateRect(hwnd, &rc, FALSE);
    // Sends WM_PAINT at once, so a press shows before the handler goes on, even if the command
    // that follows takes long.
    UpdateWindow(hwnd);
}

// The rectangle must cover all that DrawSample paints, from w - 36 to the right edge.
void DrawSampleNow(HWND hwnd)
{
    int w = ClientWidth(hwnd);
    RECT rc = {w - 36, 0, w, 29};
    InvalidateRect(hwnd, &rc, FALSE);
    UpdateWindow(hwnd);
}

// ---- tooltips ------------------------------------------------------------

void HideToolTip()
{
    if (ToolTip.popup)
        ShowWindow(ToolTip.popup, SW_HIDE);
}

// Stops whatever tooltip timer a bar runs.
void StopTipTimers(uintptr_t bar)
{
    HWND owner = (HWND)bar;
    if (owner && IsWindow(owner)) {
        KillTimer(owner, TB_TIMER_TIP_DELAY);
        KillTimer(owner, TB_TIMER_TIP_SHOW);
    }
}

// Sizes the pop-up to its text, places it near the resting point and shows it. The text is
// measured in the font that ToolTipOnPaint uses; another font there would not fit the window.
void ShowToolTip(uint32_t tip)
{
    HWND popup = ToolTip.popup;
    if (!popup)
        return;
    const char *text = LoadResString(tip);
    HDC hdc = GetDC(popup);
    HFONT font = CreateTipFont(hdc);
    HGDIOBJ old = SelectObject(hdc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(hdc, text, lstrlenA(text), &size);
    SelectObject(hdc, old);
    DeleteObject(font);
    ReleaseDC(popup, hdc);
    int width = size.cx + 8;
    int height = size.cy + 4;
    int x = ToolTip.state.restX - 8;
    // These two lie at the bar's right end, so their tip extends to the left: with the pointer at
    // 900 and a width of 100 it runs from 808 to 908.
    if (tip == IDS_TIP_PALETTE || tip == IDS_TIP_SAMPLE)
        x = ToolTip.state.restX + 8 - width;
    int y = ToolTip.state.restY + GetSystemMetrics(SM_CYCURSOR) - 8;
    // Shown without activation, so the keyboard focus stays where the user is typing.
    SetWindowPos(popup, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The pop-up may already have this size and place with another text, so it is told to repaint.
    InvalidateRect(popup, nullptr, TRUE);
}

// Checks the pointer once more before painting: if it has left the resting point or there is no
// tip, the tip is called off and the pop-up hidden instead.
void ToolTipOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    POINT pt;
    GetCursorPos(&pt);
    bool still = pt.x == ToolTip.state.restX && pt.y == ToolTip.state.restY;
    if (ToolTip.state.tip < IDS_TIP_FIRST || !still) {
        // BeginPaint needs its EndPaint on this path too, before the window is hidden.
        EndPaint(hwnd, &ps);
        // The owner is read before TipReset is given the state.
        StopTipTimers(ToolTip.state.owner);
        TipReset(&ToolTip.state);
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(hdc, &rc, yellow);
    DeleteObject(yellow);
    FrameRect(hdc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HFONT font = CreateTipFont(hdc);
    HGDIOBJ old = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    DrawTextA(hdc, LoadResString(ToolTip.state.tip), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(hdc, old);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MainToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        ToolTipOnPaint(hwnd);
        return 0;
    case WM_SETFOCUS:
        // The pop-up takes no input of its own; focus that reaches it goes on to the main window.
        if (MainWindow && IsWindow(MainWindow))
            SetFocus(MainWindow);
        return 0;
    case WM_DESTROY:
        // With the handle cleared, showing and hiding do nothing, and CreateMainToolTip can make a
        // new pop-up.
        if (ToolTip.popup == hwnd)
            ToolTip.popup = nullptr;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The tip for a client point of the bar, 0 for none.
uint32_t TipAt(HWND hwnd, ToolbarRecord *rec, int x, int y)
{
    int hit = TbHitTest(rec->buttons, rec->buttonCount, rec->params.metrics, x, y);
    // A button's own tip is final, even when it is 0; the palette is looked at only when no button
    // is hit.
    if (hit >= 0)
        return rec->buttons[hit].tip;
    if (!IsMainBar(rec))
        return 0;
    int w = ClientWidth(hwnd);
    int endX = LayoutBar(rec);
    uint32_t tip = TbPaletteTip(x, w);
    // TbPaletteTip goes by position alone, so a part that the bar is too narrow to show must be
    // ruled out here.
    if (tip == IDS_TIP_PALETTE && !TbPaletteShown(endX, w))
        return 0;
    if (tip == IDS_TIP_SAMPLE && !TbSampleShown(endX, w))
        return 0;
    return tip;
}

void TrackToolTip(HWND hwnd, ToolbarRecord *rec, int x, int y)
{
    // Points with neither a button nor a tip are ignored. A button without a tip still goes
    // through, so that TipMouseMove learns of the move.
    if (!TipAt(hwnd, rec, x, y) && TbHitTest(rec->buttons, rec->buttonCount, rec->params.metrics, x, y) < 0)
        return;
    POINT pt = {x, y};
    ClientToScreen(hwnd, &pt);
    // Taken before TipMouseMove, which may make this bar the owner; the timers of the bar that had
    // the tip must still be stopped.
    uintptr_t previous = ToolTip.state.owner;
    unsigned actions = TipMouseMove(&ToolTip.state, (uintptr_t)hwnd, pt.x, pt.y);
    if (actions & TIP_HIDE)
        HideToolTip();
    if (actions & TIP_START_DELAY) {
        StopTipTimers(previous);
        StopTipTimers((uintptr_t)hwnd);
        SetTimer(hwnd, TB_TIMER_TIP_DELAY, kTipDelayMs, nullptr);
    }
}

// Stops the timers of both the owning bar and this one before the state is reset, so that no late
// tick brings the tip back.
void CancelToolTip(HWND hwnd)
{
    StopTipTimers(ToolTip.state.owner);
    StopTipTimers((uintptr_t)hwnd);
    TipReset(&ToolTip.state);
    HideToolTip();
}

// The timer is used as a one-shot, so it is killed first. The pointer is read afresh, as it may
// have moved off the bar or onto another window since the last mouse message. TipDelayElapsed
// decides whether the tip shows; if so, the second timer is started to end it.
void ToolbarOnTipDelay(HWND hwnd, ToolbarRecord *rec)
{
    KillTimer(hwnd, TB_TIMER_TIP_DELAY);
    POINT pt;
    GetCursorPos(&pt);
    bool over = WindowFromPoint(pt) == hwnd;
    POINT client = pt;
    ScreenToClient(hwnd, &client);
    uint32_t tip = over ? TipAt(hwnd, rec, client.x, client.y) : 0;
    if (!TipDelayElapsed(&ToolTip.state, (uintptr_t)hwnd, over, pt.x, pt.y, tip))
        return;
    ShowToolTip(tip);
    SetTimer(hwnd, TB_TIMER_TIP_SHOW, kTipShowMs, nullptr);
}

void ToolbarOnTipShown(HWND hwnd)
{
    KillTimer(hwnd, TB_TIMER_TIP_SHOW);
    // The tip may have passed to another bar meanwhile; that bar's tip is left alone.
    if (ToolTip.state.owner != (uintptr_t)hwnd)
        return;
    TipReset(&ToolTip.state);
    HideToolTip();
}

// ---- messages ------------------------------------------------------------

LRESULT ToolbarOnCreate(HWND hwnd, LPCREATESTRUCTA cs)
{
    const TbParams *params = (const TbParams *)cs->lpCreateParams;
    if (!params)
        return -1;
    ToolbarRecord *rec = (ToolbarRecord *)AllocGlobalMem(sizeof(ToolbarRecord));
    if (!rec)
        return -1;
    rec->params = *params;
    // No strip has been used yet; FindImage sets this to the strip of the last image it looked up.
    rec->params.selectedStrip = -1;
    rec->params.contextUses = 0;
    rec->notify = cs->hwndParent;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)rec);
    return 0;
}

void ToolbarOnDestroy(HWND hwnd)
{
    ToolbarRecord *rec = GetRecord(hwnd);
    KillTimer(hwnd, TB_TIMER_FLASH);
    // A bar that goes while its tip timer runs must not leave the shared
    // flag set, or no bar would show a tip again.
    if (TipBarDestroyed(&ToolTip.state, (uintptr_t)hwnd)) {
        StopTipTimers((uintptr_t)hwnd);
        HideToolTip();
    }
    // Releasing the capture sends WM_CAPTURECHANGED back to this window at once, so it is done
    // while the record is still in place.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // Cleared before the record is freed: messages that follow WM_DESTROY, such as WM_NCDESTROY,
    // then find no record.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
    if (rec)
        FreeRecord(rec);
}

void ToolbarOnPaint(HWND hwnd, ToolbarRecord *rec)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    PaintBar(hwnd, rec, hdc);
    EndPaint(hwnd, &ps);
}

// Left and right clicks share this: text is true for the left button and false for the right.
// Label bars, hidden palettes and points outside the cells are ignored. The sample is redrawn
// after the callback so that it shows the new colour.
void PickColor(HWND hwnd, ToolbarRecord *rec, int x, int y, bool text)
{
    int w = ClientWidth(hwnd);
    if (!IsMainBar(rec) || !TbPaletteShown(LayoutBar(rec), w))
        return;
    int index = TbPaletteIndex(x, y, w);
    if (index < 0)
        return;
    if (rec->params.colorPicked)
        rec->params.colorPicked(index, text);
    DrawSampleNow(hwnd);
}

// Tries a button first, then the label or the palette. A disabled button is held and captured as
// well: it shows no press and sends nothing, but no tooltip starts until the mouse is released.
void ToolbarOnLButtonDown(HWND hwnd, ToolbarRecord *rec, int x, int y)
{
    int hit = TbHitTest(rec->buttons, rec->buttonCount, rec->params.metrics, x, y);
    if (hit >= 0) {
        CancelToolTip(hwnd);
        // Stored as index + 1, so that 0 can mean none.
        rec->pressed = hit + 1;
        SetCapture(hwnd);
        if (rec->buttons[hit].state & BUTTON_ENABLED) {
            rec->buttons[hit].state |= BUTTON_PRESSED;
            DrawButtonNow(hwnd, rec, hit);
        }
        return;
    }
    if (!IsMainBar(rec)) {
        if (rec->params.labelClicked)
            rec->params.labelClicked(rec->params.owner);
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    PickColor(hwnd, rec, x, y, true);
}

// The button held with the mouse, when it may still be clicked.
int HeldButton(ToolbarRecord *rec)
{
    int index = rec->pressed - 1;
    // A stale index past the last button counts as no button held.
    if (index < 0 || index >= rec->buttonCount)
        return -1;
    return index;
}

// Without a held button this feeds the tooltip. With one, the pressed look follows the pointer: it
// goes when the pointer leaves the button and returns when it comes back, with a redraw only on a
// change.
void ToolbarOnMouseMove(HWND hwnd, ToolbarRecord *rec, int x, int y)
{
    int held = HeldButton(rec);
    if (held < 0) {
        TrackToolTip(hwnd, rec, x, y);
        return;
    }
    TbButton &b = rec->buttons[held];
    if (!(b.state & BUTTON_ENABLED))
        return;
    bool over = TbHitTest(rec->buttons, rec->buttonCount, rec->params.metrics, x, y) == held;
    uint8_t state = over ? uint8_t(b.state | BUTTON_PRESSED) : uint8_t(b.state & ~BUTTON_PRESSED);
    if (state != b.state) {
        b.state = state;
        DrawButtonNow(hwnd, rec, held);
    }
}

// A click counts when the mouse is released over the button it was pressed on and that button is
// still enabled. Released elsewhere, the button is just drawn up again and no command goes out.
void ToolbarOnLButtonUp(HWND hwnd, ToolbarRecord *rec, int x, int y)
{
    int held = HeldButton(rec);
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
    // finds no held button and leaves the click to this function.
    rec->pressed = 0;
    if (held < 0)
        return;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    TbButton &b = rec->buttons[held];
    if (!(b.state & BUTTON_ENABLED))
        return;
    bool over = TbHitTest(rec->buttons, rec->buttonCount, rec->params.metrics, x, y) == held;
    b.state &= uint8_t(~BUTTON_PRESSED);
    if (!over) {
        DrawButtonNow(hwnd, rec, held);
        return;
    }
    int32_t command = b.command;
    bool send = TbApplyClick(rec->buttons, rec->buttonCount, held);
    // The whole bar, because TbApplyClick is given all the buttons and may change others of a
    // group.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    // Last: the command may close the window that holds this bar.
    if (send)
        SendMessageA(rec->notify, WM_COMMAND, MAKEWPARAM((WORD)command, 0), 0);
}

// Losing the capture to another window or a dialog cancels the press: the button is drawn up and
// no command is sent.
void ToolbarOnCaptureChanged(HWND hwnd, ToolbarRecord *rec, HWND gaining)
{
    // The bar taking the capture again is no loss.
    if (gaining == hwnd)
        return;
    int held = HeldButton(rec);
    rec->pressed = 0;
    if (held >= 0 && (rec->buttons[held].state & BUTTON_PRESSED)) {
        rec->buttons[held].state &= uint8_t(~BUTTON_PRESSED);
        DrawButtonNow(hwnd, rec, held);
    }
}

void ToolbarOnFlashTick(HWND hwnd, ToolbarRecord *rec)
{
    if (!TbFlashTick(&rec->flashOn, &rec->flashLeft))
        KillTimer(hwnd, TB_TIMER_FLASH);
    // Also after the last tick, so that the label is painted in its final state.
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ToolbarOnTimer(HWND hwnd, ToolbarRecord *rec, UINT_PTR id)
{
    switch (id) {
    case TB_TIMER_TIP_DELAY:
        ToolbarOnTipDelay(hwnd, rec);
        break;
    case TB_TIMER_TIP_SHOW:
        ToolbarOnTipShown(hwnd);
        break;
    case TB_TIMER_FLASH:
        ToolbarOnFlashTick(hwnd, rec);
        break;
    }
}

// Sets or clears one state bit of a command's button (+1 to +5).
LRESULT ToolbarSetBit(HWND hwnd, ToolbarRecord *rec, int32_t command, uint8_t bit, bool on)
{
    int index = TbFindCommand(rec->buttons, rec->buttonCount, command);
    if (index < 0)
        return 0;
    TbButton &b = rec->buttons[index];
    bool changed;
    // Checking goes through TbSetChecked, which sees all the buttons and so can keep a group
    // consistent; the other bits concern one button.
    if (bit == BUTTON_CHECKED) {
        changed = TbSetChecked(rec->buttons, rec->buttonCount, index, on);
    } else {
        uint8_t state = on ? uint8_t(b.state | bit) : uint8_t(b.state & ~bit);
        changed = state != b.state;
        b.state = state;
    }
    // 1 means that the button was found, whether or not anything changed; 0 means that there is no
    // such command.
    if (!changed)
        return 1;
    if (bit == BUTTON_HIDDEN || bit == BUTTON_CHECKED)
        InvalidateRect(hwnd, nullptr, TRUE); // the layout or a group neighbour changed
    else
        DrawButtonNow(hwnd, rec, index);
    return 1;
}

// Returns -1 for an unknown command. A set bit comes back as its mask value, not as 1, so callers
// should compare with 0 and keep -1 apart.
LRESULT ToolbarGetBit(ToolbarRecord *rec, int32_t command, uint8_t bit)
{
    int index = TbFindCommand(rec->buttons, rec->buttonCount, command);
    return index < 0 ? -1 : (rec->buttons[index].state & bit);
}

// Replaces the whole state byte. Unlike UM_TB_CHECKBUTTON it leaves the other buttons of a group
// alone.
LRESULT ToolbarSetState(HWND hwnd, ToolbarRecord *rec, int32_t command, uint8_t state)
{
    int index = TbFindCommand(rec->buttons, rec->buttonCount, command);
    if (index < 0)
        return 0;
    uint8_t old = rec->buttons[index].state;
    rec->buttons[index].state = state;
    if ((old ^ state) & BUTTON_HIDDEN)
        InvalidateRect(hwnd, nullptr, TRUE);
    else if (old != state)
        DrawButtonNow(hwnd, rec, index);
    return 1;
}

LRESULT ToolbarOnButtonsChanged(HWND hwnd, BOOL ok)
{
    if (ok)
        InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

// wParam is a command number, a button index or a count, depending on the message, and the low
// word of lParam is the on/off switch. Messages without a case return 0.
LRESULT ToolbarOnMessage(HWND hwnd, ToolbarRecord *rec, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int32_t command = (int32_t)wParam;
    bool on = LOWORD(lParam) != 0;
    int index = (int)wParam;
    switch (msg) {
    case UM_TB_ENABLEBUTTON:
        return ToolbarSetBit(hwnd, rec, command, BUTTON_ENABLED, on);
    case UM_TB_CHECKBUTTON:
        return ToolbarSetBit(hwnd, rec, command, BUTTON_CHECKED, on);
    case UM_TB_PRESSBUTTON:
        return ToolbarSetBit(hwnd, rec, command, BUTTON_PRESSED, on);
    case UM_TB_HIDEBUTTON:
        return ToolbarSetBit(hwnd, rec, command, BUTTON_HIDDEN, on);
    case UM_TB_INDETERMINATE:
        return ToolbarSetBit(hwnd, rec, command, BUTTON_INDETERMINATE, on);
    case UM_TB_ISBUTTONENABLED:
        return ToolbarGetBit(rec, command, BUTTON_ENABLED);
    case UM_TB_ISBUTTONCHECKED:
        return ToolbarGetBit(rec, command, BUTTON_CHECKED);
    case UM_TB_ISBUTTONPRESSED:
        return ToolbarGetBit(rec, command, BUTTON_PRESSED);
    case UM_TB_ISBUTTONHIDDEN:
        return ToolbarGetBit(rec, command, BUTTON_HIDDEN);
    case UM_TB_ISBUTTONINDETERMINATE:
        return ToolbarGetBit(rec, command, BUTTON_INDETERMINATE);
    case UM_TB_SETSTATE:
        return ToolbarSetState(hwnd, rec, command, (uint8_t)lParam);
    case UM_TB_GETSTATE:
        // The full mask returns the whole state byte, or -1 for an unknown command.
        return ToolbarGetBit(rec, command, 0xFF);
    case UM_TB_ADDBITMAP:
        // A 32-bit handle cannot travel in a low word: the strip always
        // comes from the program's own resources.
        return AddStrip(rec, (int)wParam, AppInstance, HIWORD(lParam));
    case UM_TB_ADDBUTTONS:
        return ToolbarOnButtonsChanged(hwnd, InsertButtons(rec, -1, (const TbButton *)lParam, (int)wParam));
    case UM_TB_INSERTBUTTON:
        return ToolbarOnButtonsChanged(hwnd, lParam && InsertButtons(rec, index, (const TbButton *)lParam, 1));
    case UM_TB_DELETEBUTTON:
        if (index < 0 || index >= rec->buttonCount)
            return 0;
        // Closes the gap: deleting index 1 of 5 moves the last 3 records down by one. Deleting the
        // last button moves nothing.
        MoveMemory(rec->buttons + index, rec->buttons + index + 1,
                   sizeof(TbButton) * (rec->buttonCount - index - 1));
        rec->buttonCount--;
        // As after an insert, the held index may now mean another button.
        rec->pressed = 0;
        return ToolbarOnButtonsChanged(hwnd, TRUE);
    case UM_TB_GETBUTTON:
        if (index < 0 || index >= rec->buttonCount || !lParam)
            return 0;
        *(TbButton *)lParam = rec->buttons[index];
        return 1;
    case UM_TB_BUTTONCOUNT:
        return rec->buttonCount;
    case UM_TB_COMMANDTOINDEX:
        return TbFindCommand(rec->buttons, rec->buttonCount, command);
    case UM_TB_FLASH:
        // The highlight starts at once and not with the first tick. wParam sets the count that
        // TbFlashTick works down; a new request during a flash starts the count and the timer
        // afresh.
        rec->flashOn = 1;
        rec->flashLeft = (uint32_t)wParam;
        SetTimer(hwnd, TB_TIMER_FLASH, kFlashMs, nullptr);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return 0;
}

} // namespace

// Used for both measuring and painting the tip. At 96 dpi the height is 8 * 96 / 72, rounded to
// 11; the minus sign asks for character height and not cell height. The caller deletes the font.
HFONT CreateTipFont(HDC hdc)
{
    // Eight points: the pixel height 8 * dpi / 128 gives six-pixel text,
    // which nobody can read.
    int height = -MulDiv(8, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

LRESULT CALLBACK ToolbarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE)
        return ToolbarOnCreate(hwnd, (LPCREATESTRUCTA)lParam);
    ToolbarRecord *rec = GetRecord(hwnd);
    if (!rec)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Signed, because a captured mouse can be left of or above the bar: a low word of 0xFFFB is
    // -5, not 65531.
    int x = (short)LOWORD(lParam);
    int y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_DESTROY:
        ToolbarOnDestroy(hwnd);
        return 0;
    case WM_SIZE:
        PlaceBarInParent(hwnd, FALSE, rec->params.metrics.barHeight);
        return 0;
    case WM_PAINT:
        ToolbarOnPaint(hwnd, rec);
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as a press, so quick repeated clicks are not lost.
    case WM_LBUTTONDBLCLK:
        ToolbarOnLButtonDown(hwnd, rec, x, y);
        return 0;
    case WM_RBUTTONDOWN:
        PickColor(hwnd, rec, x, y, false);
        return 0;
    case WM_MOUSEMOVE:
        ToolbarOnMouseMove(hwnd, rec, x, y);
        return 0;
    case WM_LBUTTONUP:
        ToolbarOnLButtonUp(hwnd, rec, x, y);
        return 0;
    case WM_CAPTURECHANGED:
        ToolbarOnCaptureChanged(hwnd, rec, (HWND)lParam);
        return 0;
    case WM_TIMER:
        ToolbarOnTimer(hwnd, rec, wParam);
        return 0;
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // Controls placed on the bar send these to it as their parent; the window that owns the
        // bar answers them, and its result is passed back.
        return SendMessageA(rec->notify, msg, wParam, lParam);
    }
    if (msg >= UM_TB_FIRST && msg <= UM_TB_LAST)
        return ToolbarOnMessage(hwnd, rec, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterMainToolTipClass()
{
    return RegisterWindowClass("MainToolTipWC", MainToolTipWndProc, CS_CLASSDC, 1, nullptr, nullptr);
}

// Returns the existing pop-up if there is one. RegisterMainToolTipClass must have run before. The
// window is created hidden with a token size; ShowToolTip sizes it for each text.
HWND CreateMainToolTip(HWND owner)
{
    if (ToolTip.popup && IsWindow(ToolTip.popup))
        return ToolTip.popup;
    ToolTip.popup = CreateWindowA("MainToolTipWC", "", WS_POPUP, 0, 0, 10, 10, owner, nullptr, AppInstance,
                                  nullptr);
    return ToolTip.popup;
}

HWND CreateToolbar(HWND parent, DWORD style, int id, int imageCount, HINSTANCE instance, int bitmapId,
                   const TbButton *buttons, int buttonCount, const TbParams *params)
{
    HWND bar = CreateWindowA("MirvakTool", "", style | WS_CHILD, 0, 0, 10, 10, parent, (HMENU)(INT_PTR)id,
                             AppInstance, (LPVOID)params);
    if (!bar)
        return nullptr;
    // Not null here: ToolbarOnCreate refuses the window when it cannot make a record.
    ToolbarRecord *rec = GetRecord(bar);
    // The first strip, so its images are numbered from 0; strips added later with UM_TB_ADDBITMAP
    // follow on.
    AddStrip(rec, imageCount, instance, bitmapId);
    InsertButtons(rec, -1, buttons, buttonCount);
    return bar;
}

