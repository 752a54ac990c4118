// The floating conference controller: one skinned tool shared by every
// conference window.  A round slider beside a scrolling list of persons
// points at one of them; the slider's regions act on that person.  Each
// conference window carries a button that shows or hides the controller
// for its own conference.
#include <windows.h>

#include <cstring>

#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/toolbar.h"
#include "conference/conference_record.h"
#include "conference/conference_ui.h"
#include "conference/conference_ui_res.h"
#include "conference/core/conference_ui_core.h"

namespace {

using confui::CAP_HEIGHT;
using confui::CAP_WIDTH;
using confui::ROW_HEIGHT;
using confui::SLIDER_HEIGHT;
using confui::SLIDER_WIDTH;

// Both timers are set on the slider window and arrive in SliderOnTimer, which tells them apart by
// these ids.
enum : UINT_PTR { TIMER_AUTOSCROLL = 7, TIMER_TIP = 8 };
const UINT kAutoScrollMs = 70;
// How long the mouse must rest on an action region before its tip appears; a move in between
// starts the wait again.
const UINT kTipMs = 800;
// Splits the conference button: a press above this y toggles the controller, a press at or below
// it arms the reset strip.
const int kButtonStripTop = 70;
// A person list longer than this is not walked further: the count is only
// used to lay out rows.
const int kMaxPersons = 100000;

// The controller's one set of state (global to the program: it serves
// every conference window in turn).
struct ControllerState {
    // The frame owns the slider, the list and the caps; the tip is owned by the slider. All are
    // popups, so their positions are screen coordinates.
    HWND frame, slider, list, topCap, bottomCap, tip;
    // The button whose conference is being shown. Its parent is the conference window, which is
    // how ShownConference finds the target for actions.
    HWND shownButton;
    int shown;
    // Borrowed head of the conference's linked list, never freed here. Null also means nothing is
    // loaded, which makes ToggleConfController fetch the list again.
    ConfPersonEntry *persons;
    int count;
    // maxRows is fixed when the controller is created; rows is recomputed from count and maxRows
    // whenever the persons change.
    int maxRows;
    int rows;
    int empty;
    // Number of the person in the top visible row, counted from 1.
    int first = 1;
    // A visible row counted from 1, not a person number. The person is first + selected - 1: with
    // first 4 and selected 3 it is person 6.
    int selected;
    // 0 when nothing is pressed, otherwise a region from 1 to 7 that indexes kPressed.
    int pressedRegion;
    int buttonDown;
    int draggingSlider;
    int draggingEnds;
    HWND resetButton; // the button whose reset strip is held down
    int autoScroll;
    int tipTimer;
    int tipRegion;
    // In slider client coordinates, unlike the two drag points below, which are in screen
    // coordinates.
    POINT hover;
    // For a slider drag this stays where the button went down; for a cap drag it moves along with
    // each step.
    POINT dragCursor;
    POINT dragOrigin;
    SkinPalette skin;
    // The first three live as long as the frame. buttonBmp is loaded by the first conference
    // button and freed in DestroyConfController.
    HBITMAP mainBmp, pressedBmp, endsBmp, buttonBmp;
    HDC mainDc, pressedDc, endsDc;
    // What each memory DC held before its skin bitmap was selected; it has to go back in before
    // the DC and the bitmap are deleted.
    HGDIOBJ mainOld, pressedOld, endsOld;
    HCURSOR moveCursor;
};

ControllerState Dc;

// ---- geometry ------------------------------------------------------------------------

RECT ScreenRect(HWND w)
{
    // A null window yields an all-zero rectangle, so callers need no test of their own.
    RECT r = {0, 0, 0, 0};
    if (w)
        GetWindowRect(w, &r);
    return r;
}

int CapTop() { return ScreenRect(Dc.topCap).top; }
int ListTop() { return ScreenRect(Dc.list).top; }
int BottomCapBottom() { return ScreenRect(Dc.bottomCap).bottom; }

void MoveTo(HWND w, int x, int y)
{
    SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveSliderTop(int top)
{
    RECT r = ScreenRect(Dc.slider);
    MoveTo(Dc.slider, r.left, top);
}

int SliderTop() { return ScreenRect(Dc.slider).top; }

HWND ShownConference() { return Dc.shownButton ? GetParent(Dc.shownButton) : nullptr; }

// The shown conference's list as it is now: its record's head, which the
// conference keeps valid while it unlinks and frees entries, rather than a
// head handed over earlier that a removal may have freed since.
ConfPersonEntry *ShownPersons()
{
    HWND conference = ShownConference();
    ConferenceRecord *record = conference && IsWindow(conference) ? ConferenceRecordOf(conference) : nullptr;
    // Refreshes only a list that is already loaded: a null persons stays null, so ForgetList is
    // not undone here. If the record's list has become empty, persons turns null as well.
    if (record && Dc.persons)
        Dc.persons = record->persons;
    return Dc.persons;
}

// Walks the links from the current head, counting from 1. Numbers below 1 or past the end give
// null, which callers treat as an empty row or no selection.
ConfPersonEntry *PersonAt(int number)
{
    if (number < 1)
        return nullptr;
    ConfPersonEntry *p = ShownPersons();
    for (int i = 1; p && i < number; i++)
        p = p->next;
    return p;
}

int CountPersons(ConfPersonEntry *head)
{
    int n = 0;
    for (ConfPersonEntry *p = head; p && n < kMaxPersons; p = p->next)
        n++;
    return n;
}

void RepaintList()
{
    if (Dc.list)
        InvalidateRect(Dc.list, nullptr, TRUE);
}

// Start and Stop act on the timer; any other decision leaves it as it is. The flag is raised only
// if SetTimer succeeded, so it does not claim a timer that was not created.
void ApplyAutoScroll(confui::AutoScroll decision)
{
    if (decision == confui::AutoScroll::Start) {
        if (Dc.slider && SetTimer(Dc.slider, TIMER_AUTOSCROLL, kAutoScrollMs, nullptr))
            Dc.autoScroll = 1;
    } else if (decision == confui::AutoScroll::Stop) {
        if (Dc.slider)
            KillTimer(Dc.slider, TIMER_AUTOSCROLL);
        Dc.autoScroll = 0;
    }
}

// Works from the current selection, scroll position and row counts, so callers update those first.
void DecideAutoScroll()
{
    ApplyAutoScroll(confui::DecideAutoScroll(Dc.selected, Dc.rows, Dc.maxRows, Dc.first, Dc.count));
}

void StopAutoScroll() { ApplyAutoScroll(confui::AutoScroll::Stop); }

// The persons changed: the list's rows, the bottom cap and the slider
// follow; the top cap and the frame stay.
void RelayoutPersons()
{
    // The row count comes first because the scroll position and all the geometry below depend on
    // it. The delta of 0 asks for no scrolling, only for a first row that suits the new count.
    Dc.rows = confui::ControllerRows(Dc.count, Dc.maxRows);
    Dc.first = confui::ScrollFirst(Dc.first, 0, Dc.count, Dc.rows);
    RECT list = ScreenRect(Dc.list);
    SetWindowPos(Dc.list, nullptr, list.left, list.top, CAP_WIDTH, Dc.rows * ROW_HEIGHT, SWP_NOZORDER | SWP_NOACTIVATE);
    MoveTo(Dc.bottomCap, list.left, list.top + Dc.rows * ROW_HEIGHT);
    int capBottom = list.top + Dc.rows * ROW_HEIGHT + CAP_HEIGHT;
    int top = SliderTop();
    // The slider's bottom edge, measured against the top of the list, decides which row it points
    // at.
    Dc.selected = confui::SliderSelectedRow(top + SLIDER_HEIGHT, list.top);
    // The list shrank past the slider: select the last row and align the slider's bottom edge with
    // that of the bottom cap.
    if (Dc.selected > Dc.rows) {
        Dc.selected = Dc.rows;
        MoveSliderTop(capBottom - SLIDER_HEIGHT);
    } else if (top + SLIDER_HEIGHT > capBottom) {
        // The row is still valid, but the slider would hang out below the cap that has just moved
        // up.
        MoveSliderTop(capBottom - SLIDER_HEIGHT);
    }
    if (Dc.selected < 1)
        Dc.selected = 1;
}

// Leaves shown and shownButton alone; the callers manage those. The null persons is what forces a
// fresh load at the next toggle.
void ForgetList()
{
    Dc.persons = nullptr;
    Dc.count = 0;
    Dc.rows = 0;
    Dc.first = 1;
    Dc.selected = 0;
    Dc.empty = 0;
}

// Covers only the part above the reset strip. UpdateWindow paints at once, so shown and
// shownButton must already hold their new values when this is called.
void RepaintButtonFace(HWND button)
{
    RECT face = {0, 0, 100, 69};
    if (button) {
        InvalidateRect(button, &face, FALSE);
        UpdateWindow(button);
    }
}

void HideTip()
{
    // Clearing the region also lets the next mouse move over an action region start a new wait.
    Dc.tipRegion = 0;
    if (Dc.tip)
        ShowWindow(Dc.tip, SW_HIDE);
}

void StopTipTimer()
{
    if (Dc.tipTimer && Dc.slider)
        KillTimer(Dc.slider, TIMER_TIP);
    Dc.tipTimer = 0;
}

void EndSliderDrag()
{
    if (Dc.draggingSlider) {
        // The flag drops before the capture is released. The cursor is freed from its clip
        // rectangle in any case, while the capture is given up only if the slider still holds it.
        Dc.draggingSlider = 0;
        ClipCursor(nullptr);
        if (GetCapture() == Dc.slider)
            ReleaseCapture();
    }
}

void EndCapsDrag()
{
    if (Dc.draggingEnds) {
        Dc.draggingEnds = 0;
        // Either cap may have started the drag. The first test matters when no window has the
        // capture: a null capture would otherwise equal a cap that does not exist.
        if (GetCapture() && (GetCapture() == Dc.topCap || GetCapture() == Dc.bottomCap))
            ReleaseCapture();
    }
}

// The frame is not touched here. The tip is only ever hidden with the others; showing it is left
// to PlaceTip.
void ShowHideControllerPieces(bool show)
{
    HWND pieces[] = {Dc.slider, Dc.list, Dc.topCap, Dc.bottomCap};
    for (HWND w : pieces) {
        if (!w)
            continue;
        ShowWindow(w, show ? SW_SHOW : SW_HIDE);
        if (show)
            UpdateWindow(w);
    }
    if (!show && Dc.tip)
        ShowWindow(Dc.tip, SW_HIDE);
}

// ---- actions ----------------------------------------------------------------------------

void DoAction(int region)
{
    // Region 1 opens help and works without a conference. Region 2 toggles the shown button, which
    // hides the controller.
    HWND conference = ShownConference();
    if (region == 1) {
        ShowHelp(conference, HELP_CONTEXT, HELP_CONF_START);
        return;
    }
    if (region == 2) {
        if (Dc.shownButton)
            ToggleConfController(Dc.shownButton);
        return;
    }
    // Ordered by region: 3 posts UM_CONFCHOOSE, 7 posts UM_CONFHEAR. The selected person travels
    // in lParam and is null when nobody is selected.
    static const UINT kRequests[] = {UM_CONFCHOOSE, UM_CONFPRIVATE, UM_CONFREMOVE, UM_CONFDIRECTCONNECT, UM_CONFHEAR};
    if (region >= 3 && region <= 7 && conference)
        PostMessageA(conference, kRequests[region - 3], 0, (LPARAM)SelectedConfPerson());
}

// ---- the slider ---------------------------------------------------------------------------

struct PressedPiece {
    // Source corner in the pressed bitmap, size, and destination corner on the slider.
    int sx, sy, w, h, dx, dy;
};
// Entry 0 is an empty filler so that a region indexes the table directly. Region 3, for example,
// copies a 63 by 41 piece from (50, 0) to (49, 6).
const PressedPiece kPressed[8] = {
    {0, 0, 0, 0, 0, 0},
    {0, 33, 20, 30, 34, 2},   {20, 33, 24, 25, 33, 70}, {50, 0, 63, 41, 49, 6},   {50, 41, 63, 42, 49, 47},
    {113, 0, 62, 41, 112, 6}, {113, 41, 62, 42, 112, 47}, {0, 0, 50, 33, 87, 31},
};

void SelectSkinPalette(HDC hdc)
{
    // On palette displays the skin's colours come out right only after its palette is realized in
    // the target DC, so painters call this before drawing.
    if (Dc.skin.palette) {
        SelectPalette(hdc, Dc.skin.palette, FALSE);
        RealizePalette(hdc);
    }
}

void SliderOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(hdc);
    if (Dc.mainBmp && Dc.mainDc)
        BitBlt(hdc, 0, 0, SLIDER_WIDTH, SLIDER_HEIGHT, Dc.mainDc, 0, 0, SRCCOPY);
    else
        FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    // The pressed look is a patch laid over the complete normal picture, so releasing a region
    // only needs a repaint of its rectangle.
    if (Dc.pressedRegion >= 1 && Dc.pressedRegion <= 7 && Dc.pressedBmp && Dc.pressedDc) {
        const PressedPiece &p = kPressed[Dc.pressedRegion];
        BitBlt(hdc, p.dx, p.dy, p.w, p.h, Dc.pressedDc, p.sx, p.sy, SRCCOPY);
    }
    EndPaint(hwnd, &ps);
}

// Ignores region 0, so SetPressedRegion can pass the old and the new region without checking them.
void RepaintRegion(HWND hwnd, int region)
{
    if (region < 1 || region > 7)
        return;
    const PressedPiece &p = kPressed[region];
    RECT r = {p.dx, p.dy, p.dx + p.w, p.dy + p.h};
    InvalidateRect(hwnd, &r, FALSE);
}

void SetPressedRegion(HWND hwnd, int region)
{
    if (region == Dc.pressedRegion)
        return;
    int old = Dc.pressedRegion;
    Dc.pressedRegion = region;
    RepaintRegion(hwnd, old);
    RepaintRegion(hwnd, region);
}

// The tip window sits by the cursor, sized to its text.
void PlaceTip()
{
    // Only the person actions, regions 3 to 7, have tips; region 3 uses the first tip string.
    if (!Dc.tip || Dc.tipRegion < 3 || Dc.tipRegion > 7)
        return;
    char text[42];
    // Cut to 41 characters and a terminator. TipOnPaint uses the same limit and font, so the size
    // measured here fits what is drawn there.
    lstrcpynA(text, LoadResString(IDS_CONFUI_TIP_FIRST + Dc.tipRegion - 3), sizeof(text));
    HDC hdc = GetDC(Dc.tip);
    HFONT font = CreateTipFont(hdc);
    HGDIOBJ old = SelectObject(hdc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(hdc, text, lstrlenA(text), &size);
    // The font must be out of the DC before it can be deleted.
    SelectObject(hdc, old);
    DeleteObject(font);
    ReleaseDC(Dc.tip, hdc);
    POINT cursor;
    GetCursorPos(&cursor);
    // The extra 8 and 4 pixels leave room for the border drawn in TipOnPaint. SWP_NOACTIVATE keeps
    // the keyboard focus where it is.
    SetWindowPos(Dc.tip, HWND_TOP, cursor.x - 20, cursor.y + 20, size.cx + 8, size.cy + 4,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(Dc.tip, nullptr, TRUE);
}

void SliderOnMouseMove(HWND hwnd, int x, int y)
{
    if (Dc.draggingSlider) {
        SetPressedRegion(hwnd, confui::SliderRegionAt(x, y));
        POINT cursor;
        GetCursorPos(&cursor);
        // Measured from the start of the drag, not from the last move, so limiting the slider at a
        // cap adds no drift. Grabbed at cursor y 340 with its top at 300, the slider goes to 325
        // when the cursor reaches 365.
        int top = Dc.dragOrigin.y + (cursor.y - Dc.dragCursor.y);
        int capTop = CapTop(), capBottom = BottomCapBottom();
        if (top + SLIDER_HEIGHT > capBottom)
            top = capBottom - SLIDER_HEIGHT;
        // Tested after the bottom limit, so the top cap wins if the slider cannot satisfy both.
        if (top < capTop)
            top = capTop;
        MoveSliderTop(top);
        int selected = confui::SliderSelectedRow(top + SLIDER_HEIGHT, ListTop());
        if (selected < 1)
            selected = 1;
        if (selected > Dc.rows)
            selected = Dc.rows;
        bool changed = selected != Dc.selected;
        Dc.selected = selected;
        // Runs even when the row is unchanged; the list is repainted only when the selection
        // really moved.
        DecideAutoScroll();
        if (changed)
            RepaintList();
        return;
    }
    int region = confui::SliderRegionAt(x, y);
    // Outside the action regions both a pending and a visible tip are dropped.
    if (region < 3 || region > 7) {
        StopTipTimer();
        HideTip();
        return;
    }
    // First arrival on an action region: remember the spot and start waiting.
    if (!Dc.tipTimer && !Dc.tipRegion) {
        Dc.hover = {x, y};
        if (SetTimer(hwnd, TIMER_TIP, kTipMs, nullptr))
            Dc.tipTimer = 1;
    } else if (x != Dc.hover.x || y != Dc.hover.y) {
        Dc.hover = {x, y};
        if (SetTimer(hwnd, TIMER_TIP, kTipMs, nullptr))
            Dc.tipTimer = 1;
        HideTip();
    }
}

void SliderOnLButtonDown(HWND hwnd, int x, int y)
{
    HideTip();
    StopTipTimer();
    SetPressedRegion(hwnd, confui::SliderRegionAt(x, y));
    Dc.buttonDown = 1;
    // Dragging needs at least two rows to choose between; with fewer, the press still counts as a
    // click on a region.
    if (Dc.count > 0 && Dc.rows >= 2) {
        Dc.draggingSlider = 1;
        GetCursorPos(&Dc.dragCursor);
        RECT r = ScreenRect(hwnd);
        Dc.dragOrigin = {r.left, r.top};
        // With the capture, moves and the release reach the slider even when the cursor leaves it.
        SetCapture(hwnd);
        // A slider that starts beyond a cap (one empty row places it a pixel
        // above the top cap) may not be pulled further out.
        int up = r.top - CapTop(), down = BottomCapBottom() - r.bottom;
        // Gives the cursor exactly the travel the slider has left. With the slider's top at 210,
        // the top cap at 200 and the cursor at 250, the clip starts at 240. The added 1 is there
        // because a rectangle's bottom edge is exclusive.
        RECT clip = {r.left, Dc.dragCursor.y - (up > 0 ? up : 0), r.right, Dc.dragCursor.y + (down > 0 ? down : 0) + 1};
        ClipCursor(&clip);
    }
}

void SliderOnLButtonUp(HWND hwnd, int x, int y)
{
    // A release whose press did not happen on the slider triggers nothing.
    if (!Dc.buttonDown)
        return;
    Dc.buttonDown = 0;
    SetPressedRegion(hwnd, 0);
    // Capture and cursor clip are given up before the action runs, since region 2 hides the slider
    // itself.
    EndSliderDrag();
    int region = confui::SliderRegionAt(x, y);
    // The region under the release counts, not the one first pressed. Help and hide, regions 1 and
    // 2, still work when the conference has no persons.
    if (region == 0 || (region >= 3 && Dc.empty))
        return;
    DoAction(region);
}

void SliderOnTimer(HWND hwnd, UINT_PTR id)
{
    if (id == TIMER_TIP) {
        // Windows timers repeat, so this one is killed at its first tick to act as a single delay.
        StopTipTimer();
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        // Compared in client coordinates, so the tip is dropped if either the cursor or the slider
        // has moved since the wait began.
        if (p.x == Dc.hover.x && p.y == Dc.hover.y) {
            int region = confui::SliderRegionAt(p.x, p.y);
            if (region >= 3 && region <= 7) {
                Dc.tipRegion = region;
                PlaceTip();
            }
        }
        return;
    }
    if (id != TIMER_AUTOSCROLL)
        return;
    // The sign gives the direction and a size of 3 means three rows. Zero means there is nothing
    // left to scroll, which ends the timer.
    int step = confui::AutoScrollStep(Dc.selected, Dc.rows, Dc.first, Dc.count);
    if (step == 0) {
        StopAutoScroll();
        return;
    }
    UINT msg = (step == 3 || step == -3) ? UM_SCROLLTHREEROWS : UM_SCROLLONEROW;
    // Sent rather than posted, so Dc.first is updated before the next tick computes its step.
    SendMessageA(Dc.list, msg, step > 0 ? 1 : 0, 0);
}

LRESULT CALLBACK DCLSliderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep the sign: under capture the cursor can be left of or above the
    // window, and 0xFFFB must read as -5.
    int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_CREATE: Dc.autoScroll = 0; return 0;
    case WM_DESTROY: KillTimer(hwnd, TIMER_AUTOSCROLL); KillTimer(hwnd, TIMER_TIP); return 0;
    case WM_PAINT: SliderOnPaint(hwnd); return 0;
    // Claims the background as erased; the paint code covers it, which avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: SliderOnMouseMove(hwnd, x, y); return 0;
    case WM_LBUTTONDOWN: SliderOnLButtonDown(hwnd, x, y); return 0;
    case WM_LBUTTONUP: SliderOnLButtonUp(hwnd, x, y); return 0;
    case WM_TIMER: SliderOnTimer(hwnd, wParam); return 0;
    // The list handles the keys for the whole controller; the caps and the frame forward theirs in
    // the same way.
    case WM_KEYDOWN: PostMessageA(Dc.list, msg, wParam, lParam); return 0;
    case WM_KILLFOCUS:
        if (Dc.draggingSlider)
            ClipCursor(nullptr);
        StopTipTimer();
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- the person list ---------------------------------------------------------------------

COLORREF ShadeBackground(confui::RowShade shade)
{
    switch (shade) {
    case confui::RowShade::Selected: return PALETTERGB(70, 72, 251);
    case confui::RowShade::End: return PALETTERGB(255, 187, 134);
    case confui::RowShade::Near: return PALETTERGB(255, 228, 129);
    case confui::RowShade::Plain: break;
    }
    return PALETTERGB(245, 255, 184);
}

// A one-letter cell drawn with the row's colours exchanged.
void DrawMarkCell(HDC hdc, int left, int right, int centre, int top, const char *letter, COLORREF text,
                  COLORREF back)
{
    // ETO_OPAQUE fills the cell with the background colour, here the row's text colour. The DC
    // keeps the exchanged colours afterwards, so the caller sets its own again before drawing more
    // text.
    RECT cell = {left, top, right, top + ROW_HEIGHT};
    SetTextColor(hdc, back);
    SetBkColor(hdc, text);
    SetTextAlign(hdc, TA_CENTER | TA_TOP);
    ExtTextOutA(hdc, centre, top, ETO_OPAQUE | ETO_CLIPPED, &cell, letter, 1, nullptr);
    // Names are placed by their left edge, so the centred alignment must not outlast this cell.
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
}

void ListOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(hdc);
    RECT client;
    GetClientRect(hwnd, &client);
    LOGFONTA lf = {};
    lf.lfHeight = -9;
    lstrcpyA(lf.lfFaceName, "MS Sans Serif");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    // An empty conference still gets one blank row painted.
    int rows = Dc.rows < 1 ? 1 : Dc.rows;
    for (int row = 1; row <= rows; row++) {
        int top = (row - 1) * ROW_HEIGHT;
        confui::RowShade shade = confui::ControllerRowShade(row, rows, Dc.selected);
        COLORREF back = ShadeBackground(shade);
        COLORREF text = shade == confui::RowShade::Selected ? PALETTERGB(255, 255, 255) : PALETTERGB(0, 0, 0);
        RECT r = {0, top, client.right, top + ROW_HEIGHT};
        // Needed for each row, because a mark cell in the row before may have left the colours
        // exchanged.
        SetBkColor(hdc, back);
        // A zero-length text with ETO_OPAQUE simply fills the row's rectangle, so rows without a
        // person are coloured too.
        ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
        // Converts row to person: with first 4, row 3 shows person 6. Null past the end leaves the
        // row blank.
        ConfPersonEntry *person = Dc.empty ? nullptr : PersonAt(Dc.first + row - 1);
        if (!person)
            continue;
        char name[sizeof(person->displayName)];
        lstrcpynA(name, person->displayName, sizeof(name));
        bool hear = (person->flags & PERSON_HEAR) != 0;
        SetTextColor(hdc, text);
        // The name moves from 24 to 38 when the H cell, which spans 20 to 34, stands between it
        // and the mark cell.
        ExtTextOutA(hdc, hear ? 38 : 24, top, ETO_CLIPPED, &r, name, lstrlenA(name), nullptr);
        if (const char *mark = confui::PersonMarkLetter(person->flags))
            DrawMarkCell(hdc, 4, 18, 11, top, mark, text, back);
        if (hear)
            DrawMarkCell(hdc, 20, 34, 27, top, "H", text, back);
    }
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
}

// The slider stays put: the selected row is unchanged while another person moves into it.
void ListScroll(int delta)
{
    Dc.first = confui::ScrollFirst(Dc.first, delta, Dc.count, Dc.rows);
    RepaintList();
}

void ListOnButtonUp()
{
    POINT cursor;
    GetCursorPos(&cursor);
    // Worked out in screen coordinates, like the cap edges. The slider is moved first, and the row
    // is then derived from its new bottom edge, as in a drag.
    int top = confui::SliderTopForClick(cursor.y, CapTop(), BottomCapBottom());
    MoveSliderTop(top);
    int selected = confui::SliderSelectedRow(top + SLIDER_HEIGHT, ListTop());
    Dc.selected = selected < 1 ? 1 : (selected > Dc.rows ? Dc.rows : selected);
    RepaintList();
    DecideAutoScroll();
}

// The release of the first click has already selected the row through ListOnButtonUp, so the
// selected person is the one double-clicked.
void ListOnDoubleClick()
{
    HWND conference = ShownConference();
    if (!conference)
        return;
    PostMessageA(conference, UM_CONFNAMETOINPUT, 0, (LPARAM)SelectedConfPerson());
    SetForegroundWindow(conference);
    SetFocus(conference);
}

void ListOnKeyDown(WPARAM key)
{
    // Escape and F1 come before the empty test, so the controller can be hidden or help opened
    // with no persons listed.
    if (key == VK_ESCAPE) {
        DoAction(2);
        return;
    }
    if (key == VK_F1) {
        DoAction(1);
        return;
    }
    if (Dc.empty || Dc.count == 0)
        return;
    confui::ListKey k;
    switch (key) {
    case VK_UP: k = confui::ListKey::Up; break;
    case VK_DOWN: k = confui::ListKey::Down; break;
    case VK_PRIOR: k = confui::ListKey::PageUp; break;
    case VK_NEXT: k = confui::ListKey::PageDown; break;
    case VK_HOME: k = confui::ListKey::Home; break;
    case VK_END: k = confui::ListKey::End; break;
    default: return;
    }
    // One call works out slider position, row and scroll position together; all three are stored
    // before the autoscroll decision reads them.
    confui::SliderMove m = confui::MoveSliderByKey(k, SliderTop(), Dc.selected, Dc.first, Dc.rows, Dc.count,
                                                   CapTop(), BottomCapBottom());
    if (!m.moved)
        return;
    MoveSliderTop(m.sliderTop);
    Dc.selected = m.selected;
    Dc.first = m.first;
    RepaintList();
    DecideAutoScroll();
}

LRESULT CALLBACK DCPersonListWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: ListOnPaint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case UM_SCROLLONEROW: ListScroll(wParam ? 1 : -1); return 0;
    case UM_SCROLLTHREEROWS: ListScroll(wParam ? 3 : -3); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: ListOnButtonUp(); return 0;
    case WM_LBUTTONDBLCLK: ListOnDoubleClick(); return 0;
    case WM_KEYDOWN: ListOnKeyDown(wParam); return 0;
    // Asks a dialog-style message loop to pass on keys such as the arrows and Escape instead of
    // using them for navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- the end caps ---------------------------------------------------------------------------

void EndOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    SelectSkinPalette(hdc);
    // The bitmap holds both caps, the top one first and the bottom one directly beneath it.
    if (Dc.endsBmp && Dc.endsDc)
        BitBlt(hdc, 0, 0, CAP_WIDTH, CAP_HEIGHT, Dc.endsDc, 0, hwnd == Dc.bottomCap ? CAP_HEIGHT : 0, SRCCOPY);
    else
        FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(hwnd, &ps);
}

void EndOnMouseMove()
{
    if (!Dc.draggingEnds)
        return;
    POINT cursor;
    GetCursorPos(&cursor);
    int dx = cursor.x - Dc.dragCursor.x, dy = cursor.y - Dc.dragCursor.y;
    if (!dx && !dy)
        return;
    // Each step is relative to the last one, so the reference point moves too; otherwise the same
    // distance would be added again.
    Dc.dragCursor = cursor;
    // All five windows shift by the same amount, the frame included, so the slider keeps pointing
    // at the same row.
    HWND pieces[] = {Dc.frame, Dc.topCap, Dc.bottomCap, Dc.slider, Dc.list};
    for (HWND w : pieces) {
        RECT r = ScreenRect(w);
        MoveTo(w, r.left + dx, r.top + dy);
    }
}

LRESULT CALLBACK DCEndWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: EndOnPaint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        if (Dc.moveCursor) {
            SetCursor(Dc.moveCursor);
            // TRUE ends the handling of this message; without a loaded cursor the default
            // procedure picks one.
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        Dc.draggingEnds = 1;
        GetCursorPos(&Dc.dragCursor);
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE: EndOnMouseMove(); return 0;
    case WM_LBUTTONUP:
    case WM_KILLFOCUS: EndCapsDrag(); return 0;
    // Covers capture taken by another window, after which no button release would arrive here.
    case WM_CAPTURECHANGED: Dc.draggingEnds = 0; return 0;
    case WM_KEYDOWN: PostMessageA(Dc.list, msg, wParam, lParam); return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- the tooltip -------------------------------------------------------------------------------

void TipOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    if (Dc.tipRegion >= 3 && Dc.tipRegion <= 7) {
        char text[42];
        lstrcpynA(text, LoadResString(IDS_CONFUI_TIP_FIRST + Dc.tipRegion - 3), sizeof(text));
        HFONT font = CreateTipFont(hdc);
        HGDIOBJ old = SelectObject(hdc, font);
        HBRUSH back = CreateSolidBrush(RGB(245, 255, 184));
        FillRect(hdc, &r, back);
        DeleteObject(back);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(0, 0, 0));
        DrawTextA(hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        FrameRect(hdc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        SelectObject(hdc, old);
        DeleteObject(font);
    } else {
        // Reached when there is no tip text for the region: the window hides itself, and EndPaint
        // below still validates it.
        Dc.tipRegion = 0;
        ShowWindow(hwnd, SW_HIDE);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK DiaConToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: TipOnPaint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    // A click on the tip must not take activation away from the window being used.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- the frame --------------------------------------------------------------------------------

HDC SkinDc(HDC screen, HBITMAP bmp, HGDIOBJ *old)
{
    HDC dc = CreateCompatibleDC(screen);
    if (dc && bmp)
        *old = SelectObject(dc, bmp);
    return dc;
}

void FreeSkinDc(HDC *dc, HGDIOBJ old)
{
    if (!*dc)
        return;
    // A bitmap cannot be deleted while it is selected into a DC, so the old object goes back
    // before FreeControllerSkins deletes the bitmaps.
    if (old)
        SelectObject(*dc, old);
    DeleteDC(*dc);
    *dc = nullptr;
}

void FrameOnCreate(HWND hwnd)
{
    Dc.mainBmp = LoadSkinBitmap(&Dc.skin, "DC_MAIN");
    Dc.pressedBmp = LoadSkinBitmap(&Dc.skin, "DC_BTNS");
    Dc.endsBmp = LoadSkinBitmap(&Dc.skin, "ENDS");
    HDC screen = GetDC(hwnd);
    Dc.mainDc = SkinDc(screen, Dc.mainBmp, &Dc.mainOld);
    Dc.pressedDc = SkinDc(screen, Dc.pressedBmp, &Dc.pressedOld);
    Dc.endsDc = SkinDc(screen, Dc.endsBmp, &Dc.endsOld);
    ReleaseDC(hwnd, screen);
    Dc.moveCursor = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDR_CONF_CURSOR_MOVE));
}

// Runs from the frame's WM_DESTROY and again from DestroyConfController. Everything freed is set
// to null, so the second run finds nothing to do.
void FreeControllerSkins()
{
    FreeSkinDc(&Dc.mainDc, Dc.mainOld);
    FreeSkinDc(&Dc.pressedDc, Dc.pressedOld);
    FreeSkinDc(&Dc.endsDc, Dc.endsOld);
    Dc.mainOld = Dc.pressedOld = Dc.endsOld = nullptr;
    HBITMAP *bitmaps[] = {&Dc.mainBmp, &Dc.pressedBmp, &Dc.endsBmp};
    for (HBITMAP *b : bitmaps) {
        if (*b)
            DeleteObject(*b);
        *b = nullptr;
    }
    // The cursor is a shared resource: loaded, never destroyed.
    Dc.moveCursor = nullptr;
}

LRESULT CALLBACK ConDiaConWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: FrameOnCreate(hwnd); return 0;
    case WM_DESTROY: FreeControllerSkins(); return 0;
    case WM_KEYDOWN: PostMessageA(Dc.list, msg, wParam, lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Without WS_VISIBLE the pieces start hidden; ShowHideControllerPieces shows them later. The owner
// ties their lifetime to the frame.
HWND CreatePiece(const char *cls, DWORD style, int x, int y, int w, int h, HWND owner)
{
    return CreateWindowExA(0, cls, "", WS_POPUP | style, x, y, w, h, owner, nullptr, AppInstance, nullptr);
}

bool CreateController()
{
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    // Laid out for zero persons. RelayoutPersons adapts the list, the bottom cap and the slider
    // when a conference is loaded.
    confui::ControllerLayout g =
        confui::InitialControllerLayout(desktop.right - desktop.left, desktop.bottom - desktop.top, 0);
    Dc.maxRows = g.maxRows;
    Dc.rows = g.rows;
    Dc.empty = 1;
    Dc.first = 1;
    Dc.selected = g.selected;
    int bottom = g.bottomCapTop + CAP_HEIGHT;
    // Spans the whole tool: from the slider's left edge to the right edge of the caps, and from
    // the top cap to the foot of the bottom cap.
    Dc.frame = CreateWindowExA(0, "ConDiaCon", LoadResString(IDS_CONFUI_CONTROLLER), WS_POPUP, g.sliderLeft, g.capTop,
                               g.left + CAP_WIDTH - g.sliderLeft, bottom - g.capTop, nullptr, nullptr, AppInstance,
                               nullptr);
    if (Dc.frame) {
        Dc.slider = CreatePiece("MVDCLSlider", 0, g.sliderLeft, g.sliderTop, SLIDER_WIDTH, SLIDER_HEIGHT, Dc.frame);
        Dc.topCap = CreatePiece("MVDCEnd", 0, g.left, g.capTop, CAP_WIDTH, CAP_HEIGHT, Dc.frame);
        Dc.bottomCap = CreatePiece("MVDCEnd", 0, g.left, g.bottomCapTop, CAP_WIDTH, CAP_HEIGHT, Dc.frame);
        Dc.list = CreatePiece("MVDCPersonList", WS_BORDER, g.left, g.listTop, CAP_WIDTH, g.listHeight, Dc.frame);
        if (Dc.slider)
            Dc.tip = CreatePiece("DiaConToolTip", 0, 0, 0, 10, 10, Dc.slider);
    }
    // All or nothing: if one window is missing, the rest are destroyed and the state is reset, so
    // the next button creation starts over.
    if (Dc.frame && Dc.slider && Dc.topCap && Dc.bottomCap && Dc.list && Dc.tip)
        return true;
    MessageBoxA(Dc.frame, LoadResString(IDS_CONFUI_NO_WINDOWS), LoadResString(IDS_CONFUI_MVDC_CAPTION),
                MB_OK | MB_ICONERROR);
    DestroyConfController();
    return false;
}

// ---- the conference window's button ---------------------------------------------------------------

void ButtonOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // The bitmap is shared by the conference buttons and selected only for the length of one
    // paint.
    HDC mem = Dc.buttonBmp ? CreateCompatibleDC(hdc) : nullptr;
    if (mem) {
        // From the top, the bitmap holds the normal 100 by 100 button, the face used while the
        // controller is shown at y 100, and the held reset strip at y 170.
        HGDIOBJ old = SelectObject(mem, Dc.buttonBmp);
        BitBlt(hdc, 0, 0, 100, 100, mem, 0, 0, SRCCOPY);
        if (Dc.shown && Dc.shownButton == hwnd)
            BitBlt(hdc, 0, 0, 100, 69, mem, 0, 100, SRCCOPY);
        if (Dc.resetButton == hwnd)
            BitBlt(hdc, 0, kButtonStripTop, 100, 30, mem, 0, 170, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(hwnd, &ps);
}

void RepaintStrip(HWND hwnd)
{
    RECT strip = {0, kButtonStripTop, 100, 100};
    InvalidateRect(hwnd, &strip, FALSE);
}

void ButtonOnLButtonDown(HWND hwnd, int y)
{
    // The strip only arms here and acts on release; the face above toggles as soon as it is
    // pressed.
    if (y >= kButtonStripTop) {
        Dc.resetButton = hwnd;
        SetCapture(hwnd);
        RepaintStrip(hwnd);
        return;
    }
    ToggleConfController(hwnd);
}

void ButtonOnLButtonUp(HWND hwnd, int x, int y)
{
    if (Dc.resetButton != hwnd)
        return;
    // Cleared before the repaint so that the strip is drawn in its normal state again.
    Dc.resetButton = nullptr;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    RepaintStrip(hwnd);
    // Letting go outside the strip cancels the reset.
    if (y < kButtonStripTop || y >= 100 || x < 0 || x >= 100)
        return;
    PostMessageA(GetParent(hwnd), UM_CONFRESETFLAGS, 0, 0);
    // Gives the keyboard back to the person list, so the arrow keys go on working after the click.
    if (Dc.shown && Dc.shownButton == hwnd && Dc.list)
        SetFocus(Dc.list);
}

void ButtonOnPersonsChanged(HWND hwnd, WPARAM load, ConfPersonEntry *persons)
{
    // Change notices count only from the shown conference. A nonzero load gets through regardless,
    // as ToggleConfController loads the list before it marks the button as shown.
    if (!load && !(Dc.shown && Dc.shownButton == hwnd))
        return;
    if (!Dc.list)
        return;
    HWND focus = GetFocus();
    // Remembered first, because StopAutoScroll clears the flag. Scrolling is decided afresh once
    // the new layout is known.
    bool wasScrolling = Dc.autoScroll != 0;
    StopAutoScroll();
    EndCapsDrag();
    // Head, count and empty flag must all be current before RelayoutPersons and the repaint read
    // them. A null head gives count 0 and the empty state.
    Dc.persons = persons;
    Dc.count = CountPersons(persons);
    Dc.empty = Dc.count == 0;
    RelayoutPersons();
    RepaintList();
    if (wasScrolling)
        DecideAutoScroll();
    // Puts the focus back if the relayout moved it, provided that window still exists.
    if (focus && IsWindow(focus) && GetFocus() != focus)
        SetFocus(focus);
}

void ButtonOnDestroy(HWND hwnd)
{
    if (Dc.resetButton == hwnd)
        Dc.resetButton = nullptr;
    // The toggle hides the controller while its button still exists; the clearing afterwards
    // leaves no reference to the destroyed button or its conference's persons.
    if (Dc.shownButton == hwnd) {
        if (Dc.shown)
            ToggleConfController(hwnd);
        Dc.shownButton = nullptr;
        ForgetList();
    }
}

LRESULT CALLBACK ConDCButtonsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_CREATE:
        // The first button loads the bitmap and later ones reuse it.
        if (!Dc.buttonBmp)
            Dc.buttonBmp = LoadSkinBitmap(&Dc.skin, "DC_MVBTNS");
        return 0;
    case WM_DESTROY: ButtonOnDestroy(hwnd); return 0;
    case WM_PAINT: ButtonOnPaint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: ButtonOnLButtonDown(hwnd, y); return 0;
    case WM_LBUTTONUP: ButtonOnLButtonUp(hwnd, x, y); return 0;
    case UM_CONFPERSONSCHANGED: ButtonOnPersonsChanged(hwnd, wParam, (ConfPersonEntry *)lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

// Must succeed before the first button or controller window is created. Registration stops at the
// first class that fails.
BOOL RegisterConfControllerClasses()
{
    // Windows of a CS_CLASSDC class share one DC whose settings survive between paints, which is
    // why painters put the old font and alignment back. The list adds CS_DBLCLKS, without which it
    // would get no double-click messages.
    const UINT kPieces = CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS;
    return RegisterWindowClass("MVDCLSlider", DCLSliderWndProc, kPieces, 1, nullptr, nullptr) &&
           RegisterWindowClass("MVDCEnd", DCEndWndProc, kPieces, 1, nullptr, nullptr) &&
           RegisterWindowClass("MVDCPersonList", DCPersonListWndProc, kPieces | CS_DBLCLKS, 1, nullptr, nullptr) &&
           RegisterWindowClass("ConDiaCon", ConDiaConWndProc, CS_CLASSDC, 1,
                               LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_CONF_CONTROLLER)), nullptr) &&
           RegisterWindowClass("DiaConToolTip", DiaConToolTipWndProc, CS_CLASSDC, 1, nullptr, nullptr) &&
           RegisterWindowClass("ConDCButtons", ConDCButtonsWndProc, CS_CLASSDC, 1, nullptr, nullptr);
}

// The first button also creates the shared controller; if that fails, no button is made. The
// button starts with zero size, so the caller has to place it.
HWND CreateConfControllerButton(HWND window)
{
    if (!Dc.frame && !CreateController())
        return nullptr;
    return CreateWindowExA(0, "ConDCButtons", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, nullptr, AppInstance,
                           nullptr);
}

void DestroyConfController()
{
    // Timers, capture and cursor clip are released while the windows still exist.
    StopAutoScroll();
    StopTipTimer();
    EndSliderDrag();
    EndCapsDrag();
    HWND frame = Dc.frame;
    Dc.frame = nullptr;
    // The frame owns every piece: they go with it.
    if (frame && IsWindow(frame))
        DestroyWindow(frame);
    // Skins are freed here as well for the case where no frame was there to do it; the palette
    // goes after the bitmaps.
    FreeControllerSkins();
    if (Dc.buttonBmp)
        DeleteObject(Dc.buttonBmp);
    FreeSkinPalette(&Dc.skin);
    // Back to the initial state, with first at 1, so a later button can build the controller
    // again.
    Dc = ControllerState{};
}

void ToggleConfController(HWND button)
{
    if (!button || !Dc.list)
        return;
    // Another conference is showing: hide it first through the same function, which clears shown.
    // The code below then loads and shows this one, so a click on B while A is shown switches
    // straight to B.
    if (Dc.shown && Dc.shownButton && Dc.shownButton != button) {
        HWND other = Dc.shownButton;
        ToggleConfController(other);
        ForgetList();
    }
    if (!Dc.persons) {
        ConferenceRecord *record = ConferenceRecordOf(GetParent(button));
        // Sent before anything is shown, so the list has its rows and size by the time the pieces
        // appear.
        SendMessageA(button, UM_CONFPERSONSCHANGED, 1, (LPARAM)(record ? record->persons : nullptr));
    }
    if (Dc.shown) {
        ShowHideControllerPieces(false);
        StopAutoScroll();
        EndSliderDrag();
        Dc.shown = 0;
        Dc.shownButton = nullptr;
        // Dropping the list on hiding means the next show reads the conference's persons anew.
        ForgetList();
        Dc.tipRegion = 0;
    } else {
        Dc.shown = 1;
        Dc.shownButton = button;
        ShowHideControllerPieces(true);
    }
    // Comes last because ButtonOnPaint picks the face from shown and shownButton.
    RepaintButtonFace(button);
}

int ConfControllerShows(HWND conferenceWindow)
{
    // True only for the conference whose button is the shown one; the button's parent identifies
    // it.
    return Dc.shown && Dc.shownButton && GetParent(Dc.shownButton) == conferenceWindow ? 1 : 0;
}

HWND ConfControllerFrame() { return Dc.frame; }

ConfPersonEntry *SelectedConfPerson()
{
    // With no persons the selected row can still be 1 or more, so the empty flag is tested as
    // well. A row past the end of the list also gives null, from PersonAt.
    if (Dc.empty || !Dc.persons || Dc.selected < 1)
        return nullptr;
    return PersonAt(Dc.first + Dc.selected - 1);
}
