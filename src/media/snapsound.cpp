// The SnapSound panel: a hidden owner pop-up, the two slider parts, the
// sound list and the two end caps, moved together as one free-floating
// palette of sounds.
#include "media/snapsound.h"

#include <cstring>

#include "base/globals.h"
#include "base/help.h"
#include "base/messages.h"
#include "media/core/sound_core.h"
#include "media/sounds.h"
#include "media/sounds_res.h"

namespace {

const char kCaption[] = "Mirvak SnapSound";
const DWORD kPopup = WS_POPUP | WS_CLIPSIBLINGS;
// The distance Page Up and Page Down move the slider, whatever the number of visible rows.
const int kPageRows = 8;

// Gives null until WM_CREATE has stored the record in the window, so the window procedures check
// the result before they use it.
SnapSoundPanel *PanelOf(HWND hwnd)
{
    return (SnapSoundPanel *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

RECT WindowRectOf(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return r;
}

// Read from the live window instead of being kept in the record, so it stays right, in screen
// coordinates, after the end caps have dragged the panel elsewhere.
int ListTop(SnapSoundPanel *p)
{
    return WindowRectOf(p->list).top;
}

int SliderTop(SnapSoundPanel *p)
{
    return WindowRectOf(p->left).top;
}

// The highlighted row follows from where the windows stand: the slider's bottom edge measured
// against the top of the list. MoveSlider leaves sliderRow alone, so call this after it, or
// painting and playing use the old row.
void UpdateSliderRow(SnapSoundPanel *p)
{
    p->sliderRow = SliderRowAt(SliderTop(p) + PANEL_SLIDER_HEIGHT, ListTop(p));
}

// Both slider parts move together, vertically only, within their travel.
void MoveSlider(SnapSoundPanel *p, int top)
{
    // Callers may pass a top far outside the travel, such as the 100000 of the End key, and rely
    // on this clamp.
    top = ClampSliderTop(top, ListTop(p), p->visibleRows);
    RECT l = WindowRectOf(p->left), r = WindowRectOf(p->right);
    SetWindowPos(p->left, nullptr, l.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(p->right, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves the slider and repaints the list when the row under it changed.
void MoveSliderAndRepaint(SnapSoundPanel *p, int top)
{
    // The old row is kept because UpdateSliderRow overwrites it. A move of a few pixels within the
    // same row then costs no repaint of the list.
    const int before = p->sliderRow;
    MoveSlider(p, top);
    UpdateSliderRow(p);
    if (p->sliderRow != before)
        InvalidateRect(p->list, nullptr, FALSE);
}

// The timer belongs to the left slider's window, and the flag mirrors whether it runs, so calling
// this twice does no harm.
void StopAutoScroll(SnapSoundPanel *p)
{
    if (p->timerRunning)
        KillTimer(p->left, SNAP_TIMER_AUTOSCROLL);
    p->timerRunning = false;
}

// To be called after the slider has moved and sliderRow is up to date. KEEP leaves a running timer
// running and a stopped one stopped.
void RunAutoScrollDecision(SnapSoundPanel *p)
{
    switch (AutoScrollDecision(p->sliderRow, p->topRow, p->visibleRows, p->maxRows, p->totalRows)) {
    case AUTOSCROLL_STOP:
        StopAutoScroll(p);
        break;
    case AUTOSCROLL_START:
        // SetTimer with the same window and id would restart the 60 ms interval, so a steadily
        // moving mouse could hold off the tick. If SetTimer fails the flag stays false, and the
        // next START tries again.
        if (!p->timerRunning)
            p->timerRunning = SetTimer(p->left, SNAP_TIMER_AUTOSCROLL, 60, nullptr) != 0;
        break;
    case AUTOSCROLL_KEEP:
        break;
    }
}

void PlayRowUnderSlider(SnapSoundPanel *p)
{
    // Both topRow and sliderRow count from 1, hence the -1: with topRow 5 and the slider on row 3,
    // sound 7 is played.
    const int index = p->topRow + p->sliderRow - 1;
    if (index < 1 || index > p->totalRows)
        return;
    const int code = ListIndexSoundCode(index);
    // The built-in sounds fill the front of the list and the user's sounds follow, so the index
    // alone tells which kind it is. This relies on the order LoadSnapSoundNames builds.
    if (index <= BUILTIN_SOUND_COUNT)
        SendBuiltinSound(p->owner, code);
    else
        SendUserSound(p->owner, code);
}

void PanelHelp(SnapSoundPanel *p)
{
    ShowHelp(p->owner, HELP_CONTEXT, HELP_CONTEXT_SNAPSOUND);
}

// ---- layout --------------------------------------------------------------------

// The rows' count changed: the list and the lower cap follow, the slider
// stays on a row that exists.
void RelayoutPanel(SnapSoundPanel *p)
{
    p->totalRows = (int)p->names.size();
    // The smaller of the two counts: 10 sounds with room for 30 rows show 10 rows, 50 sounds show
    // 30 and scroll.
    p->visibleRows = p->totalRows < p->maxRows ? p->totalRows : p->maxRows;
    RECT list = WindowRectOf(p->list);
    const int height = p->visibleRows * PANEL_ROW_HEIGHT;
    SetWindowPos(p->list, nullptr, list.left, list.top, PANEL_LIST_WIDTH, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(p->lowerCap, nullptr, list.left, list.top + height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The hidden owner keeps its position and width. Only its height changes, to reach from its
    // own top to the bottom of the lower cap.
    RECT owner = WindowRectOf(p->hidden);
    SetWindowPos(p->hidden, nullptr, 0, 0, owner.right - owner.left, list.top + height + PANEL_CAP_HEIGHT - owner.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int capBottom = list.top + height + PANEL_CAP_HEIGHT;
    // The row is worked out afresh before the test, because the comparison below needs the
    // slider's present position.
    UpdateSliderRow(p);
    // A shortened list can leave the slider pointing below the last row or hanging out under the
    // lower cap. It is then pulled up until its bottom meets the cap's, subject to the clamp in
    // MoveSlider.
    if (p->sliderRow > p->visibleRows || SliderTop(p) + PANEL_SLIDER_HEIGHT > capBottom)
        MoveSlider(p, capBottom - PANEL_SLIDER_HEIGHT);
    UpdateSliderRow(p);
    InvalidateRect(p->list, nullptr, TRUE);
}

// ---- the hidden owner --------------------------------------------------------------

// Creation itself never fails here: a missing bitmap is found by the
// opener, so that the record always has one owner that frees it.
BOOL SkinLoaded(const SnapSoundPanel *p)
{
    // The fonts and the move cursor are left out: ListOnPaint and the end caps check for a missing
    // one and go on without it.
    return p->mainBitmap && p->buttonsBitmap && p->rightBitmap && p->endsBitmap && p->popMenuBitmap && p->memory;
}

// Runs inside the owner's WM_CREATE, so the skin, fonts and memory DC are ready before the other
// panel windows are created. From the first line on, the window owns the record and WM_NCDESTROY
// deletes it.
void OwnerOnCreate(HWND hwnd, SnapSoundPanel *p)
{
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)p);
    p->hidden = hwnd;
    p->mainBitmap = LoadSkinBitmap(&p->skin, "MAIN");
    p->buttonsBitmap = LoadSkinBitmap(&p->skin, "BUTTONS");
    p->rightBitmap = LoadSkinBitmap(&p->skin, "RTSIDE");
    p->endsBitmap = LoadSkinBitmap(&p->skin, "ENDS");
    p->popMenuBitmap = LoadSkinBitmap(&p->skin, "POPMENU");
    // The screen DC serves only as the model for the memory DC and goes back at once; the memory
    // DC lives as long as the panel and is shared by all skin drawing.
    HDC screen = GetDC(nullptr);
    p->memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    p->listFont = CreateFontA(9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    p->menuFont = CreateFontA(12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    p->moveCursor = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_CURSOR_MOVE_PANEL));
}

void OwnerOnDestroy(SnapSoundPanel *p)
{
    StopAutoScroll(p);
    // Closing in the middle of a drag brings no button-up message, so the cursor would stay
    // confined to the slider's travel without this.
    if (p->dragging || p->moving) {
        ClipCursor(nullptr);
        ReleaseCapture();
    }
    for (HBITMAP *b : {&p->mainBitmap, &p->buttonsBitmap, &p->rightBitmap, &p->endsBitmap, &p->popMenuBitmap})
        if (*b) {
            DeleteObject(*b);
            *b = nullptr;
        }
    if (p->memory)
        DeleteDC(p->memory);
    for (HFONT f : {p->listFont, p->menuFont})
        if (f)
            DeleteObject(f);
    if (p->moveCursor)
        DestroyCursor(p->moveCursor);
    FreeSkinPalette(&p->skin);
    // Cleared here as well as in CloseSnapSound, because the window can also be destroyed
    // directly, as OnShutdown does. ShowSnapSound takes a non-null handle for an open panel.
    SnapSoundWindow = nullptr;
    SnapSoundShown = 0;
}

LRESULT CALLBACK OwnerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SnapSoundPanel *p = PanelOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        // PanelOf still gives null for this message, so the record has to come from the creation
        // parameters.
        OwnerOnCreate(hwnd, (SnapSoundPanel *)((CREATESTRUCTA *)lParam)->lpCreateParams);
        return 0;
    case WM_KEYDOWN:
        // The list handles the keyboard for the whole panel, so keys that reach the owner are
        // passed on. The list is still null while the panel is being built.
        if (p && p->list)
            return SendMessageA(p->list, msg, wParam, lParam);
        break;
    case WM_DESTROY:
        if (p)
            OwnerOnDestroy(p);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        // WM_NCDESTROY is the last message a window gets, and the owned windows that share the
        // record are destroyed before their owner. Deleting earlier would leave them with a
        // dangling pointer.
        delete p;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- slider parts ------------------------------------------------------------------

void LeftSliderOnPaint(HWND hwnd, SnapSoundPanel *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    DrawSnapSkin(p, dc, p->mainBitmap, 0, 0, PANEL_LEFT_WIDTH, PANEL_SLIDER_HEIGHT, 0, 0);
    // Help and Close are drawn from the buttons bitmap only while pressed; otherwise the main
    // bitmap shows through.
    if (p->pressedZone == ZONE_HELP)
        DrawSnapSkin(p, dc, p->buttonsBitmap, 5, 5, 76, 36, 0, 0);
    if (p->pressedZone == ZONE_CLOSE)
        DrawSnapSkin(p, dc, p->buttonsBitmap, 5, 40, 76, 35, 0, 36);
    // Play works the other way round: its picture from the buttons bitmap covers the main bitmap
    // until the button is pressed, and pressing it uncovers what lies beneath.
    if (p->pressedZone != ZONE_PLAY)
        DrawSnapSkin(p, dc, p->buttonsBitmap, 81, 5, 77, 71, 76, 0);
    EndPaint(hwnd, &ps);
}

void RightSliderOnPaint(HWND hwnd, SnapSoundPanel *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    DrawSnapSkin(p, dc, p->rightBitmap, 0, 0, PANEL_RIGHT_WIDTH, PANEL_SLIDER_HEIGHT, 0, 0);
    EndPaint(hwnd, &ps);
}

POINT ClientPointOf(HWND hwnd, POINT screen)
{
    ScreenToClient(hwnd, &screen);
    return screen;
}

void SliderOnButtonDown(HWND hwnd, SnapSoundPanel *p, bool isLeft)
{
    // The press point and the slider's top at that moment stay fixed for the whole drag.
    // SliderOnMouseMove measures from them, so rounding and clamping never add up from move to
    // move.
    GetCursorPos(&p->pressPoint);
    p->pressSliderTop = SliderTop(p);
    SetCapture(hwnd);
    // The cursor may travel only as far as the slider may.
    const int listTop = ListTop(p);
    // Values far beyond a screen's size make the clamp return the two ends of the travel.
    const int highest = ClampSliderTop(-100000, listTop, p->visibleRows);
    const int lowest = ClampSliderTop(100000, listTop, p->visibleRows);
    RECT part = WindowRectOf(hwnd);
    // Example: pressed at y 340 with the slider top at 300 and a travel of 200 to 500, the cursor
    // may go from 340 - 100 = 240 to 340 + 200 = 540. The bottom edge of a clip rectangle is
    // exclusive, hence the + 1.
    RECT confine = {part.left, p->pressPoint.y - (p->pressSliderTop - highest), part.right,
                    p->pressPoint.y + (lowest - p->pressSliderTop) + 1};
    ClipCursor(&confine);
    p->dragging = true;
    // Only the left part carries buttons; the right part is just a handle.
    if (isLeft) {
        POINT c = ClientPointOf(hwnd, p->pressPoint);
        p->pressedZone = SliderZoneAt(c.x, c.y);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void SliderOnMouseMove(HWND hwnd, SnapSoundPanel *p, bool isLeft)
{
    if (!p->dragging)
        return;
    POINT at;
    GetCursorPos(&at);
    if (isLeft) {
        POINT c = ClientPointOf(hwnd, at);
        const int zone = SliderZoneAt(c.x, c.y);
        // The pressed picture follows the cursor during the drag, and the part is repainted only
        // when the zone changes.
        if (zone != p->pressedZone) {
            p->pressedZone = zone;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }
    // With the press at y 340 and the top at 300, a cursor now at 365 gives a top of 325.
    MoveSliderAndRepaint(p, p->pressSliderTop + (at.y - p->pressPoint.y));
    RunAutoScrollDecision(p);
}

void SliderOnButtonUp(HWND hwnd, SnapSoundPanel *p, bool isLeft, LPARAM lParam)
{
    if (!p->dragging)
        return;
    p->dragging = false;
    ClipCursor(nullptr);
    ReleaseCapture();
    if (!isLeft)
        return;
    // The zone under the release point acts, not the one pressed.
    const int zone = SliderZoneAt((short)LOWORD(lParam), (short)HIWORD(lParam));
    // The button is reset and its repaint requested before the action runs, because closing the
    // panel deletes the record.
    p->pressedZone = ZONE_NONE;
    InvalidateRect(hwnd, nullptr, FALSE);
    switch (zone) {
    case ZONE_HELP: PanelHelp(p); break;
    // CloseSnapSound destroys the owner, and the record with it, so neither p nor hwnd may be used
    // after this call.
    case ZONE_CLOSE: CloseSnapSound(); break;
    case ZONE_PLAY: PlayRowUnderSlider(p); break;
    }
}

void LeftSliderOnTimer(SnapSoundPanel *p)
{
    // The sign gives the direction and the size the speed; 0 means there is nothing left to
    // scroll, and the timer ends itself.
    const int rows = AutoScrollTick(p->sliderRow, p->topRow, p->visibleRows, p->totalRows);
    if (!rows) {
        StopAutoScroll(p);
        return;
    }
    // A size other than 1 is sent as the three-row message. For example, -3 becomes
    // UM_SCROLLTHREEROWS with wParam 0, which ListOnScroll takes as up.
    SendMessageA(p->list, rows == 1 || rows == -1 ? UM_SCROLLONEROW : UM_SCROLLTHREEROWS, rows > 0 ? 1 : 0, 0);
}

// Messages both slider parts and the end caps take alike.
bool PanelPartCommon(HWND hwnd, SnapSoundPanel *p, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    switch (msg) {
    // Sent on to the list, so the panel answers the same keys whichever of its parts has the
    // focus.
    case WM_KEYDOWN:
        *result = SendMessageA(p->list, msg, wParam, lParam);
        return true;
    case WM_SETFOCUS:
        HideSoundMenu(p);
        *result = 0;
        return true;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
        // For WM_CAPTURECHANGED, lParam names the window that gains the capture; if that is this
        // window, the drag goes on. Otherwise the confinement is lifted, so that the cursor is not
        // left locked in when something takes the mouse away.
        if ((p->dragging || p->moving) && (HWND)lParam != hwnd)
            ClipCursor(nullptr);
        *result = 0;
        return true;
    }
    return false;
}

LRESULT SliderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool isLeft)
{
    SnapSoundPanel *p = PanelOf(hwnd);
    // Must come before the null check: during WM_CREATE the record is not stored yet, and the
    // message would fall through to the default procedure.
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    // Windows sends some messages, such as WM_NCCREATE, before WM_CREATE, when there is no record
    // to work with.
    if (!p)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (PanelPartCommon(hwnd, p, msg, wParam, lParam, &result))
        return result;
    switch (msg) {
    case WM_PAINT:
        isLeft ? LeftSliderOnPaint(hwnd, p) : RightSliderOnPaint(hwnd, p);
        return 0;
    case WM_LBUTTONDOWN: SliderOnButtonDown(hwnd, p, isLeft); return 0;
    case WM_MOUSEMOVE: SliderOnMouseMove(hwnd, p, isLeft); return 0;
    case WM_LBUTTONUP: SliderOnButtonUp(hwnd, p, isLeft, lParam); return 0;
    case WM_TIMER:
        if (isLeft && wParam == SNAP_TIMER_AUTOSCROLL)
            LeftSliderOnTimer(p);
        return 0;
    // Claims the background is erased, since painting covers the part with its bitmap; a separate
    // erase would only flicker.
    case WM_ERASEBKGND:
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK LeftSliderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SliderWndProc(hwnd, msg, wParam, lParam, true);
}

LRESULT CALLBACK RightSliderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SliderWndProc(hwnd, msg, wParam, lParam, false);
}

// ---- end caps ----------------------------------------------------------------------

HWND *PanelWindows(SnapSoundPanel *p, int i)
{
    // The order ties each window to its slot in pressRects, so the press and move handlers must
    // both go through here. The index must be 0 to 5. The sound menu is not among the windows that
    // move.
    HWND *windows[6] = {&p->hidden, &p->upperCap, &p->lowerCap, &p->left, &p->right, &p->list};
    return windows[i];
}

void CapOnButtonDown(HWND hwnd, SnapSoundPanel *p)
{
    GetCursorPos(&p->pressPoint);
    // All positions are taken once at the press; the moves add the cursor's whole offset to them.
    for (int i = 0; i < 6; i++)
        p->pressRects[i] = WindowRectOf(*PanelWindows(p, i));
    p->moving = true;
    SetCapture(hwnd);
}

void CapOnMouseMove(SnapSoundPanel *p)
{
    if (!p->moving)
        return;
    POINT at;
    GetCursorPos(&at);
    // Example: pressed at (500, 100) with the cursor now at (520, 90), the windows stand 20 right
    // of and 10 above their press positions. The hidden owner moves along, which keeps the height
    // RelayoutPanel computes from its top correct.
    const int dx = at.x - p->pressPoint.x, dy = at.y - p->pressPoint.y;
    for (int i = 0; i < 6; i++)
        SetWindowPos(*PanelWindows(p, i), nullptr, p->pressRects[i].left + dx, p->pressRects[i].top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CapOnButtonUp(SnapSoundPanel *p)
{
    if (!p->moving)
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to this window.
    // EndCapWndProc then calls this method again, and the check above ends that inner call.
    p->moving = false;
    ReleaseCapture();
}

void CapOnPaint(HWND hwnd, SnapSoundPanel *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Both caps share one window class and one bitmap: the upper cap's picture lies on top, the
    // lower cap's one cap height further down.
    const int half = hwnd == p->lowerCap ? PANEL_CAP_HEIGHT : 0;
    DrawSnapSkin(p, dc, p->endsBitmap, 0, 0, PANEL_LIST_WIDTH, PANEL_CAP_HEIGHT, 0, half);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK EndCapWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SnapSoundPanel *p = PanelOf(hwnd);
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    if (!p)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (PanelPartCommon(hwnd, p, msg, wParam, lParam, &result)) {
        // Once the focus or the capture is lost, the button-up may never arrive here, so the move
        // ends now.
        if (msg == WM_KILLFOCUS || msg == WM_CAPTURECHANGED)
            CapOnButtonUp(p);
        return result;
    }
    switch (msg) {
    case WM_PAINT: CapOnPaint(hwnd, p); return 0;
    case WM_LBUTTONDOWN: CapOnButtonDown(hwnd, p); return 0;
    case WM_MOUSEMOVE: CapOnMouseMove(p); return 0;
    case WM_LBUTTONUP: CapOnButtonUp(p); return 0;
    case WM_SETCURSOR:
        if (p->moveCursor) {
            SetCursor(p->moveCursor);
            return TRUE;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- the sound list ------------------------------------------------------------------

void ListOnPaint(HWND hwnd, SnapSoundPanel *p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HPALETTE oldPalette = nullptr;
    // On palette displays the skin's palette must be selected and realized before anything is
    // drawn, or the SnapColor values would be matched against the wrong entries.
    if (p->skin.palette) {
        oldPalette = SelectPalette(dc, p->skin.palette, FALSE);
        RealizePalette(dc);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    HFONT oldFont = p->listFont ? (HFONT)SelectObject(dc, p->listFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // Rounded up, because the list's border makes the client area slightly shorter than its rows.
    // If rows were 16 pixels high, 10 of them would give a window of 160 and a client height of
    // 158; plain division would leave the last one unpainted.
    const int rows = (client.bottom + PANEL_ROW_HEIGHT - 1) / PANEL_ROW_HEIGHT;
    for (int row = 1; row <= rows; row++) {
        // The slider's row takes precedence over the tinted ends. With 10 visible rows, rows 1 and
        // 10 get one tint, rows 2, 3, 8 and 9 the other, and the rest keep this plain colour. In
        // very short lists the bands overlap and the first match counts.
        COLORREF back = SnapColor(245, 255, 184);
        COLORREF text = RGB(0, 0, 0);
        const int last = p->visibleRows;
        if (row == p->sliderRow) {
            back = SnapColor(70, 72, 251);
            text = RGB(255, 255, 255);
        } else if (row == 1 || row == last) {
            back = SnapColor(255, 187, 134);
        } else if (row == 2 || row == 3 || row == last - 1 || row == last - 2) {
            back = SnapColor(255, 228, 129);
        }
        RECT cell = {0, (row - 1) * PANEL_ROW_HEIGHT, client.right, row * PANEL_ROW_HEIGHT};
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &cell, brush);
        DeleteObject(brush);
        const int index = p->topRow + row - 1;
        // Rows without a name still get their background, which matters because WM_ERASEBKGND
        // erases nothing. The index counts from 1, the vector from 0.
        if (index >= 1 && index <= (int)p->names.size()) {
            SetTextColor(dc, text);
            const std::string &name = p->names[index - 1];
            TextOutA(dc, 2, cell.top + 1, name.c_str(), (int)name.size());
        }
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (oldPalette)
        SelectPalette(dc, oldPalette, FALSE);
    EndPaint(hwnd, &ps);
}

void ListOnButtonUp(HWND hwnd, SnapSoundPanel *p, LPARAM lParam, bool right)
{
    // The casts to short keep coordinates left of or above the client area negative; LOWORD and
    // HIWORD alone would turn them into large positive numbers.
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ClientToScreen(hwnd, &at);
    // A click moves the slider so that its pointer, PANEL_POINTER_OFFSET below its top, lands at
    // the clicked height. The index below must be read after this, when sliderRow already names
    // the clicked row.
    MoveSliderAndRepaint(p, at.y - PANEL_POINTER_OFFSET);
    InvalidateRect(hwnd, nullptr, FALSE);
    const int index = p->topRow + p->sliderRow - 1;
    // Only the user's own sounds have a menu; a click on a built-in sound, or with the left
    // button, closes one that is open.
    if (right && index > BUILTIN_SOUND_COUNT && index <= p->totalRows)
        OpenSoundMenu(p, index, at);
    else
        HideSoundMenu(p);
    RunAutoScrollDecision(p);
}

void SliderToRow(SnapSoundPanel *p, int row)
{
    MoveSliderAndRepaint(p, SliderTopForRow(row, ListTop(p)));
}

void ListOnKeyDown(SnapSoundPanel *p, WPARAM key)
{
    const int top = SliderTop(p);
    switch (key) {
    case VK_RETURN: PlayRowUnderSlider(p); return;
    // Returns instead of breaking, because the record is gone after the close and the auto-scroll
    // decision at the end would read it.
    case VK_ESCAPE: CloseSnapSound(); return;
    case VK_F1: PanelHelp(p); return;
    // The arrow and page keys move only the slider and leave topRow alone; MoveSlider stops them
    // at the ends. Further scrolling comes from the auto-scroll decision below.
    case VK_UP: MoveSliderAndRepaint(p, top - PANEL_ROW_HEIGHT); break;
    case VK_DOWN: MoveSliderAndRepaint(p, top + PANEL_ROW_HEIGHT); break;
    case VK_PRIOR: MoveSliderAndRepaint(p, top - kPageRows * PANEL_ROW_HEIGHT); break;
    case VK_NEXT: MoveSliderAndRepaint(p, top + kPageRows * PANEL_ROW_HEIGHT); break;
    case VK_HOME:
        p->topRow = 1;
        SliderToRow(p, 1);
        // Needed even when the slider stays on its row, since the names shown under it may have
        // changed with topRow.
        InvalidateRect(p->list, nullptr, FALSE);
        break;
    case VK_END:
        // Shows the last full page: 50 sounds with 20 visible rows give 31, so the rows hold
        // sounds 31 to 50.
        p->topRow = p->totalRows - p->visibleRows + 1;
        if (p->topRow < 1)
            p->topRow = 1;
        MoveSlider(p, 100000);
        UpdateSliderRow(p);
        InvalidateRect(p->list, nullptr, FALSE);
        break;
    default:
        return;
    }
    RunAutoScrollDecision(p);
}

void ListOnScroll(SnapSoundPanel *p, int rows, WPARAM down)
{
    p->topRow = ScrollTopRow(p->topRow, down ? rows : -rows, p->totalRows, p->visibleRows);
    InvalidateRect(p->list, nullptr, FALSE);
}

void ListOnRefresh(SnapSoundPanel *p, WPARAM relayout)
{
    // This refreshes the names but not totalRows, which only RelayoutPanel updates. Whoever
    // changes the number of sounds must therefore ask for the relayout; without it is enough when
    // names change but their count does not.
    LoadSnapSoundNames(p);
    if (relayout)
        RelayoutPanel(p);
    InvalidateRect(p->list, nullptr, TRUE);
}

LRESULT CALLBACK SoundListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SnapSoundPanel *p = PanelOf(hwnd);
    if (StoreCreateParam(hwnd, msg, lParam))
        return 0;
    if (!p)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: ListOnPaint(hwnd, p); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONUP: ListOnButtonUp(hwnd, p, lParam, false); return 0;
    case WM_RBUTTONUP: ListOnButtonUp(hwnd, p, lParam, true); return 0;
    // The first click's button-up has already moved the slider to the row, so the sound under the
    // pointer is the one played. The message arrives only because this class is registered with
    // CS_DBLCLKS.
    case WM_LBUTTONDBLCLK: PlayRowUnderSlider(p); return 0;
    case WM_KEYDOWN: ListOnKeyDown(p, wParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case UM_SCROLLONEROW: ListOnScroll(p, 1, wParam); return 0;
    case UM_SCROLLTHREEROWS: ListOnScroll(p, 3, wParam); return 0;
    case UM_REFRESHLIST: ListOnRefresh(p, wParam); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND CreatePanelWindow(const char *cls, HWND owner, DWORD style, int x, int y, int w, int h, SnapSoundPanel *p)
{
    return CreateWindowExA(0, cls, kCaption, style, x, y, w, h, owner, nullptr, AppInstance, p);
}

// The owner comes first, because its WM_CREATE fills in p->hidden and loads the skin. On false,
// the caller cleans up: whatever was created hangs on the owner and goes with it.
bool CreatePanelWindows(SnapSoundPanel *p, const PanelLayout &l)
{
    const int listHeight = l.visibleRows * PANEL_ROW_HEIGHT;
    const int bottom = l.lowerCapTop + PANEL_CAP_HEIGHT;
    HWND owner = CreatePanelWindow("MVSnapSound", nullptr, kPopup, l.x0 - PANEL_LEFT_WIDTH, l.y0,
                                   PANEL_LEFT_WIDTH + PANEL_LIST_WIDTH + PANEL_RIGHT_WIDTH, bottom - l.y0, p);
    if (!owner)
        return false;
    // Set before the skin check, so that after a failure ShowSnapSound can tell that an owner
    // exists and will free the record.
    SnapSoundWindow = owner;
    if (!SkinLoaded(p))
        return false;
    p->left = CreatePanelWindow("MVKTLSlider", owner, kPopup, l.x0 - PANEL_LEFT_WIDTH, l.sliderTop,
                                PANEL_LEFT_WIDTH, PANEL_SLIDER_HEIGHT, p);
    // Puts the mouse 120 right and 34 down inside the left part, within the area where the Play
    // button is drawn.
    if (p->left)
        SetCursorPos(l.x0 - PANEL_LEFT_WIDTH + 120, l.sliderTop + 34);
    p->right = CreatePanelWindow("MVKTRSlider", owner, kPopup, l.x0 + PANEL_LIST_WIDTH, l.sliderTop,
                                 PANEL_RIGHT_WIDTH, PANEL_SLIDER_HEIGHT, p);
    p->upperCap = CreatePanelWindow("MVKTEnd", owner, kPopup, l.x0, l.y0, PANEL_LIST_WIDTH, PANEL_CAP_HEIGHT, p);
    p->lowerCap = CreatePanelWindow("MVKTEnd", owner, kPopup, l.x0, l.lowerCapTop, PANEL_LIST_WIDTH,
                                    PANEL_CAP_HEIGHT, p);
    p->list = CreatePanelWindow("MVKTSoundList", owner, kPopup | WS_BORDER, l.x0, l.listTop, PANEL_LIST_WIDTH,
                                listHeight, p);
    p->menu = CreatePanelWindow("MVKTPopMenu", owner, kPopup, 0, 0, 105, 96, p);
    return p->left && p->right && p->upperCap && p->lowerCap && p->list && p->menu;
}

} // namespace

// True means the message was WM_CREATE and is fully handled, so the caller returns 0. The pointer
// stored is the one CreatePanelWindow passed as its last argument.
bool StoreCreateParam(HWND hwnd, UINT msg, LPARAM lParam)
{
    if (msg != WM_CREATE)
        return false;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)((CREATESTRUCTA *)lParam)->lpCreateParams);
    return true;
}

SnapSoundPanel *OpenSnapSoundPanel()
{
    return SnapSoundWindow ? PanelOf(SnapSoundWindow) : nullptr;
}

COLORREF SnapColor(int r, int g, int b)
{
    // A PALETTERGB colour is matched to the nearest entry of the palette selected into the DC; on
    // true-colour displays it acts as a plain RGB.
    return PALETTERGB(r, g, b);
}

void DrawSnapSkin(SnapSoundPanel *p, HDC dc, HBITMAP bitmap, int dx, int dy, int w, int h, int sx, int sy)
{
    if (!bitmap || !p->memory)
        return;
    HPALETTE oldPalette = nullptr;
    if (p->skin.palette) {
        oldPalette = SelectPalette(dc, p->skin.palette, FALSE);
        RealizePalette(dc);
    }
    HGDIOBJ old = SelectObject(p->memory, bitmap);
    BitBlt(dc, dx, dy, w, h, p->memory, sx, sy, SRCCOPY);
    // The bitmap must not stay selected: GDI cannot delete a bitmap that is selected into a DC,
    // and OwnerOnDestroy deletes the bitmaps before the memory DC.
    SelectObject(p->memory, old);
    if (oldPalette)
        SelectPalette(dc, oldPalette, FALSE);
}

// Built-in names first, then the user's keys: playing a row and opening the menu both tell the two
// kinds apart by this order.
void LoadSnapSoundNames(SnapSoundPanel *p)
{
    p->names.clear();
    for (int i = 0; i < BUILTIN_SOUND_COUNT; i++)
        p->names.push_back(BuiltinSoundName(i));
    for (std::string &key : ReadSoundKeys())
        p->names.push_back(std::move(key));
}

// Returns 1 when the panel is open, whether it was already or has just been opened, and 0 when
// creating it failed.
int ShowSnapSound(HWND owner)
{
    if (SnapSoundWindow)
        return 1;
    SnapSoundPanel *p = new SnapSoundPanel();
    p->owner = owner;
    p->topRow = 1;
    // The names have to be loaded before the layout is computed, since their number decides how
    // many rows are shown.
    LoadSnapSoundNames(p);
    RECT desk;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desk, 0);
    const PanelLayout l = ComputePanelLayout(desk.right - desk.left, desk.bottom - desk.top, (int)p->names.size());
    p->totalRows = (int)p->names.size();
    p->maxRows = l.maxRows;
    p->visibleRows = l.visibleRows;
    p->sliderRow = l.sliderRow;
    SnapSoundShown = 1;
    if (!CreatePanelWindows(p, l)) {
        HWND box = SnapSoundWindow;
        MessageBoxA(box, "Couldnt create all the windows", "MVKT Message", MB_OK | MB_ICONSTOP);
        // With an owner window, closing it deletes the record through WM_NCDESTROY; deleting it
        // here too would free it twice.
        if (SnapSoundWindow)
            CloseSnapSound();
        else {
            // The owner never existed, so nothing else frees the record.
            delete p;
            SnapSoundShown = 0;
        }
        return 0;
    }
    UpdateSliderRow(p);
    // The windows were created invisible and are shown without activation, so that the focus goes
    // once, to the list. The hidden owner and the menu are not shown.
    for (HWND w : {p->left, p->right, p->list, p->upperCap, p->lowerCap})
        ShowWindow(w, SW_SHOWNOACTIVATE);
    SetForegroundWindow(p->list);
    SetFocus(p->list);
    return 1;
}

void CloseSnapSound()
{
    if (SnapSoundWindow)
        DestroyWindow(SnapSoundWindow);
    SnapSoundWindow = nullptr;
    SnapSoundShown = 0;
    // Posted rather than sent, so the main window acts on it after the current message is done. It
    // goes out even when no panel was open.
    if (MainWindow)
        PostMessageA(MainWindow, UM_RESTORETOPMOST, 0, 0);
}

// The windows are only hidden: the record, the scroll position and the slider's place survive
// until ShowSnapSoundWindows brings them back.
void HideSnapSoundWindows()
{
    SnapSoundPanel *p = OpenSnapSoundPanel();
    if (!p)
        return;
    HideSoundMenu(p);
    for (HWND w : {p->left, p->right, p->list, p->upperCap, p->lowerCap})
        ShowWindow(w, SW_HIDE);
}

void ShowSnapSoundWindows()
{
    SnapSoundPanel *p = OpenSnapSoundPanel();
    if (!p)
        return;
    for (HWND w : {p->left, p->right, p->list, p->upperCap, p->lowerCap}) {
        ShowWindow(w, SW_SHOWNOACTIVATE);
        InvalidateRect(w, nullptr, TRUE);
        // Paints at once instead of waiting for the message queue to run empty.
        UpdateWindow(w);
    }
}

BOOL RegisterSnapSoundClasses()
{
    const UINT style = CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS;
    HICON icon = LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_SNAPSOUND));
    // The chain stops at the first class that fails and gives FALSE; classes registered before it
    // stay registered.
    return RegisterWindowClass("MVSnapSound", OwnerWndProc, style, 1, icon, nullptr) &&
           RegisterWindowClass("MVKTLSlider", LeftSliderWndProc, style, 1, icon, nullptr) &&
           RegisterWindowClass("MVKTRSlider", RightSliderWndProc, style, 1, icon, nullptr) &&
           RegisterWindowClass("MVKTSoundList", SoundListWndProc, style | CS_DBLCLKS, 1, icon, nullptr) &&
           RegisterWindowClass("MVKTEnd", EndCapWndProc, style, 1, icon, nullptr) &&
           RegisterWindowClass("MVKTPopMenu", SoundMenuWndProc, style, 1, icon, nullptr);
}

// The list rereads its names later, when it handles the posted message, so this can be called
// while the panel is still busy with another one. Without an open panel it does nothing.
void RefreshSoundList(int relayout)
{
    if (SnapSoundPanel *p = OpenSnapSoundPanel())
        if (p->list)
            PostMessageA(p->list, UM_REFRESHLIST, relayout ? 1 : 0, 0);
}
