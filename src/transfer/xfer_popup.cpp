// The file transfer progress pop-up: a skinned window without caption that
// shows the peer, the file, the bytes moved and a bar, with HIDE and
// CANCEL drawn in its skin.  There is only one file transfer, so its state
// lives here once.
#include <cstdio>
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "transfer/core/xfer_popup_core.h"
#include "transfer/transfer.h"
#include "transfer/transfer_res.h"
#include "transfer/transfer_work.h"

namespace {

// Creates, feeds, paints and destroys the one progress window, with every handler working on the
// shared Popup state. OpenFileXferWindow creates the window hidden, WM_CREATE loads the skin, and
// the texts are filled in before it is shown. A UM_XFERPROGRESS message then brings a pointer to
// the running transfer's counter; its handler updates the figures and invalidates what changed,
// and PaintPopup redraws from the state. CANCEL only tells the owner window, while HIDE minimizes.
// CloseFileXferWindow must destroy the window before the state is reset, as the GDI handles live
// only there.
struct PopupState {
    HWND window;
    HWND owner;
    int sending;
    char peer[POPUP_TEXT_MAX + 1];
    char file[POPUP_TEXT_MAX + 1];
    uint32_t total;
    char totalText[16];
    uint32_t done;
    char doneText[16];
    int percent;
    int previousPercent;
    int barWidth;
    int pressed; // 0 none, 1 HIDE, 2 CANCEL
    bool dragging;
    POINT grab;
    POINT topLeft;
    bool handShown, percentShown;
    SkinPalette skin;
    HBITMAP basic, controls;
    HDC basicDC, controlsDC;
    HBITMAP oldBasic, oldControls;
    HCURSOR hand, percentCursor;
    bool paintPosted; // a WM_PAINT of the progress waits in the queue
};

PopupState Popup = {nullptr, nullptr, 0, "", "", 0, "", 0, "", 0, -1, 0, 0, false, {0, 0}, {0, 0}, false, false,
                    {nullptr, FALSE}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false};

const RECT kDoneLine = {100, 75, 206, 88};
const RECT kPercentBox = {97, 162, 137, 185};
// The button areas have the size of their pressed images: 73 - 14 = 59 by 37 here, and 58 by 41
// for CANCEL. PaintPopup repeats these numbers, so change both together.
const RECT kHideArea = {14, 155, 73, 192};
const RECT kCancelArea = {156, 153, 214, 194};

// Forgets every handle without releasing it, so PopupOnDestroy must have run first.
void ResetPopupState()
{
    PopupState fresh = {};
    fresh.previousPercent = -1;
    Popup = fresh;
}

// A negative height asks for the character height rather than the cell height. The caller deletes
// the font.
HFONT MakePopupFont(int height, int weight)
{
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = height;
    lf.lfWeight = weight;
    CopyText(lf.lfFaceName, sizeof(lf.lfFaceName), LoadResString(IDS_POPUP_FONT));
    return CreateFontIndirectA(&lf);
}

// Runs inside CreateWindowExA, before OpenFileXferWindow has stored the peer, file and total. A
// bitmap, DC or cursor that cannot be had does not stop the creation; each user of one tests it
// for null.
void PopupOnCreate(HWND hwnd)
{
    Popup.window = hwnd;
    Popup.doneText[0] = 0;
    Popup.totalText[0] = 0;
    // BASIC first: the palette is made from it and shared with CONTROLS.
    Popup.basic = LoadSkinBitmap(&Popup.skin, "BASIC");
    Popup.controls = LoadSkinBitmap(&Popup.skin, "CONTROLS");
    HDC screen = GetDC(nullptr);
    Popup.basicDC = CreateCompatibleDC(screen);
    Popup.controlsDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // The bitmap that the new DC came with is kept, because the skin bitmap has to be selected out
    // again before it can be deleted.
    if (Popup.basicDC && Popup.basic)
        Popup.oldBasic = (HBITMAP)SelectObject(Popup.basicDC, Popup.basic);
    if (Popup.controlsDC && Popup.controls)
        Popup.oldControls = (HBITMAP)SelectObject(Popup.controlsDC, Popup.controls);
    Popup.hand = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_XFER_HAND));
    Popup.percentCursor = LoadCursorA(AppInstance, MAKEINTRESOURCEA(IDC_XFER_PERCENT));
}

// Releases in dependency order: the old bitmaps go back into the DCs, the DCs are deleted, and
// only then the skin bitmaps, which GDI does not delete while they are selected.
void PopupOnDestroy()
{
    if (Popup.basicDC) {
        if (Popup.oldBasic)
            SelectObject(Popup.basicDC, Popup.oldBasic);
        DeleteDC(Popup.basicDC);
    }
    if (Popup.controlsDC) {
        if (Popup.oldControls)
            SelectObject(Popup.controlsDC, Popup.oldControls);
        DeleteDC(Popup.controlsDC);
    }
    if (Popup.basic)
        DeleteObject(Popup.basic);
    if (Popup.controls)
        DeleteObject(Popup.controls);
    FreeSkinPalette(&Popup.skin);
    if (Popup.hand)
        DestroyCursor(Popup.hand);
    if (Popup.percentCursor)
        DestroyCursor(Popup.percentCursor);
    Popup.basicDC = Popup.controlsDC = nullptr;
    Popup.basic = Popup.controls = nullptr;
    Popup.hand = Popup.percentCursor = nullptr;
    // From here on FileXferWindow reports no pop-up, and CloseFileXferWindow does not destroy it a
    // second time.
    Popup.window = nullptr;
}

// With a clip rectangle, a long peer or file name is cut at its edge; with null the text is drawn
// in full.
void DrawText(HDC dc, int x, int y, const RECT *clip, const char *text)
{
    ExtTextOutA(dc, x, y, clip ? ETO_CLIPPED : 0, clip, text, (UINT)std::strlen(text), nullptr);
}

// Draws the whole pop-up from back to front: background, bar, texts, pressed button. The DC from
// BeginPaint limits the output to the invalid region, so a progress repaint touches little of the
// screen.
void PaintPopup(HWND hwnd, HDC dc)
{
    HPALETTE old = nullptr, oldControls = nullptr;
    if (Popup.skin.palette) {
        old = SelectPalette(dc, Popup.skin.palette, FALSE);
        RealizePalette(dc);
        if (Popup.controlsDC) {
            oldControls = SelectPalette(Popup.controlsDC, Popup.skin.palette, FALSE);
            RealizePalette(Popup.controlsDC);
        }
    }
    if (Popup.basicDC)
        BitBlt(dc, 0, 0, POPUP_WIDTH, POPUP_HEIGHT, Popup.basicDC, 0, 0, SRCCOPY);
    // The width is stored as well as drawn: PopupOnProgress invalidates from this edge to the
    // right.
    Popup.barWidth = ProgressBarWidth(Popup.done, Popup.total);
    if (Popup.controlsDC && Popup.barWidth > 0)
        BitBlt(dc, 18, 125, Popup.barWidth, 19, Popup.controlsDC, 0, 0, SRCCOPY);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(49, 214, 49));
    HFONT small = MakePopupFont(-10, FW_NORMAL);
    HFONT oldFont = (HFONT)SelectObject(dc, small);
    UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP);
    // The three labels are consecutive string ids, recipient 8068 to 8070 and sender 8071 to 8073,
    // so first + 1 and first + 2 pick the matching pair. Renumbering them breaks this.
    UINT first = Popup.sending ? IDS_LABEL_RECIPIENT : IDS_LABEL_SENDER;
    DrawText(dc, 20, 49, nullptr, LoadResString(first));
    DrawText(dc, 20, 62, nullptr, LoadResString(first + 1));
    DrawText(dc, 20, 75, nullptr, LoadResString(first + 2));
    DrawText(dc, 20, 88, nullptr, LoadResString(IDS_LABEL_BYTES_TOTAL));
    const RECT values = {101, 48, 206, 105};
    DrawText(dc, 114, 49, &values, Popup.peer);
    DrawText(dc, 114, 62, &values, Popup.file);
    DrawText(dc, 114, 75, &values, Popup.doneText);
    DrawText(dc, 114, 88, &values, Popup.totalText);

    HFONT large = MakePopupFont(-24, FW_BOLD);
    SelectObject(dc, large);
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%d", Popup.percent);
    // Right-aligned at x 136, so 5, 42 and 100 all end at the same place and grow to the left.
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    const RECT percentClip = {97, 156, 137, 184};
    ExtTextOutA(dc, 136, 157, ETO_CLIPPED, &percentClip, percent, (UINT)PercentDigits(Popup.percent), nullptr);
    // The class asks for a class DC, which keeps its settings between paints, so alignment and
    // font are put back. The font must also be selected out before the two made here can be
    // deleted.
    SetTextAlign(dc, align);
    SelectObject(dc, oldFont);
    if (small)
        DeleteObject(small);
    if (large)
        DeleteObject(large);

    char title[128];
    std::snprintf(title, sizeof(title), "%s - %d%%", LoadResString(IDS_POPUP_TITLE), Popup.percent);
    // The caption is set only when its text differs, which spares a caption update on paints where
    // the percentage stood still.
    char current[128] = "";
    GetWindowTextA(hwnd, current, sizeof(current));
    if (std::strcmp(current, title) != 0)
        SetWindowTextA(hwnd, title);

    // The pressed images lie in CONTROLS under the 19-pixel bar strip: HIDE at x 0, CANCEL right
    // after it at x 59.
    if (Popup.controlsDC && Popup.pressed == 1)
        BitBlt(dc, 14, 155, 59, 37, Popup.controlsDC, 0, 19, SRCCOPY);
    else if (Popup.controlsDC && Popup.pressed == 2)
        BitBlt(dc, 156, 153, 58, 41, Popup.controlsDC, 59, 19, SRCCOPY);
    // The skin palette must not stay selected in either DC, as PopupOnDestroy frees it later.
    if (Popup.skin.palette) {
        SelectPalette(dc, old, FALSE);
        if (Popup.controlsDC)
            SelectPalette(Popup.controlsDC, oldControls, FALSE);
    }
}

void PopupOnPaint(HWND hwnd)
{
    // Cleared before painting, so the next progress can post again. If the system's own paint
    // comes first, the posted one finds nothing invalid and draws nothing.
    Popup.paintPosted = false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PaintPopup(hwnd, dc);
    EndPaint(hwnd, &ps);
}

void PopupOnProgress(HWND hwnd, const uint32_t *done)
{
    // Only the counter of the transfer now running is read: a message
    // left over from an earlier transfer points at freed memory.
    if (!FileTransfer || done != &FileTransfer->done)
        return;
    // Read when the message is handled, not when it was posted, so several waiting messages all
    // show the newest count.
    Popup.done = *done;
    std::snprintf(Popup.doneText, sizeof(Popup.doneText), "%lu", (unsigned long)Popup.done);
    Popup.previousPercent = Popup.percent;
    Popup.percent = ProgressPercent(Popup.done, Popup.total);
    InvalidateRect(hwnd, &kDoneLine, FALSE);
    // Only the part to the right of the painted bar can change. With 50 pixels drawn, x 68 to 210
    // is invalidated; the width moves on only in PaintPopup, so steps between two paints are not
    // lost.
    RECT bar = {Popup.barWidth + 18, 125, 210, 145};
    InvalidateRect(hwnd, &bar, FALSE);
    if (Popup.percent != Popup.previousPercent)
        InvalidateRect(hwnd, &kPercentBox, FALSE);
    // A busy transfer keeps posted messages in the queue, and a paint of
    // the system's own would wait behind all of them: one is posted, which
    // takes its turn in order.
    if (!Popup.paintPosted) {
        Popup.paintPosted = true;
        PostMessageA(hwnd, WM_PAINT, 0, 0);
    }
}

// The two flags also answer WM_SETCURSOR: while one is set, the window returns TRUE and the cursor
// chosen here stays.
void SetPopupCursor(HCURSOR cursor, bool hand, bool percent)
{
    SetCursor(cursor);
    Popup.handShown = hand;
    Popup.percentShown = percent;
}

void PopupOnMouseMove(HWND hwnd, int x, int y)
{
    if (Popup.dragging) {
        // Screen coordinates are used because client ones shift with the window. Grabbed at (500,
        // 300) with the window at (64, 64), a cursor at (520, 310) moves it to (84, 74).
        POINT now;
        GetCursorPos(&now);
        SetWindowPos(hwnd, HWND_TOP, Popup.topLeft.x + now.x - Popup.grab.x, Popup.topLeft.y + now.y - Popup.grab.y,
                     0, 0, SWP_NOSIZE);
        return;
    }
    PopupZone zone = PopupZoneAt(x, y);
    if (zone == ZONE_FRAME && Popup.hand)
        SetPopupCursor(Popup.hand, true, false);
    else if (zone == ZONE_PERCENT && Popup.percentCursor)
        SetPopupCursor(Popup.percentCursor, false, true);
    else if (Popup.handShown || Popup.percentShown)
        SetPopupCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)), false, false);
}

// Only the frame and the body start a drag; HIDE and CANCEL act on the release instead. The
// capture keeps the moves coming when the cursor leaves the window.
void PopupOnLButtonDown(HWND hwnd, int x, int y)
{
    PopupZone zone = PopupZoneAt(x, y);
    if (zone != ZONE_FRAME && zone != ZONE_BODY)
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    GetCursorPos(&Popup.grab);
    Popup.topLeft.x = r.left;
    Popup.topLeft.y = r.top;
    Popup.dragging = true;
    SetCapture(hwnd);
}

void PopupOnLButtonUp(HWND hwnd, int x, int y)
{
    // A release that ends a drag goes no further, so it cannot also press a button.
    if (Popup.dragging) {
        Popup.dragging = false;
        ReleaseCapture();
        return;
    }
    PopupZone zone = PopupZoneAt(x, y);
    if (zone == ZONE_HIDE) {
        Popup.pressed = 1;
        InvalidateRect(hwnd, &kHideArea, FALSE);
        // Paints the pressed image at once, before the window is minimized. It stays pressed until
        // PopupOnSysCommand sees the restore.
        UpdateWindow(hwnd);
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (zone == ZONE_CANCEL) {
        Popup.pressed = 2;
        InvalidateRect(hwnd, &kCancelArea, FALSE);
        UpdateWindow(hwnd);
        // The owner ends the transfer and this pop-up with it.
        SendMessageA(Popup.owner, WM_COMMAND, IDC_POPUP_CANCEL, 0);
    }
}

LRESULT PopupOnSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of wParam itself, so they are masked off before comparing.
    // The default procedure still has to run, since it does the actual restoring and minimizing.
    if ((wParam & 0xFFF0) == SC_RESTORE) {
        Popup.pressed = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
    return DefWindowProcA(hwnd, WM_SYSCOMMAND, wParam, lParam);
}

LRESULT CALLBACK FileXferWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: PopupOnCreate(hwnd); return 0;
    case WM_DESTROY: PopupOnDestroy(); return 0;
    case WM_PAINT: PopupOnPaint(hwnd); return 0;
    case UM_XFERPROGRESS: PopupOnProgress(hwnd, (const uint32_t *)lParam); return 0;
    // The casts to short keep the sign: during a captured drag the cursor can be left of or above
    // the window, giving negative coordinates.
    case WM_MOUSEMOVE: PopupOnMouseMove(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    case WM_SETCURSOR: return Popup.handShown || Popup.percentShown;
    case WM_LBUTTONDOWN: PopupOnLButtonDown(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    case WM_LBUTTONUP: PopupOnLButtonUp(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    case WM_SYSCOMMAND: return PopupOnSysCommand(hwnd, wParam, lParam);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

// Must have succeeded before OpenFileXferWindow, which creates the window by the same class name
// from the resources.
BOOL RegisterFileXferClass()
{
    char name[32];
    CopyText(name, sizeof(name), LoadResString(IDS_POPUP_CLASS));
    return RegisterWindowClass(name, FileXferWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                               LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_FILE_XFER)), (HBRUSH)(COLOR_WINDOW + 1));
}

// Closes a pop-up that is still open first. The owner is not the window's Win32 owner; it only
// receives the CANCEL command. Returns null when the window cannot be created.
HWND OpenFileXferWindow(HWND owner, int sending, const char *peer, const char *fileName, uint32_t total)
{
    if (Popup.window)
        CloseFileXferWindow();
    Popup.owner = owner;
    char name[32];
    CopyText(name, sizeof(name), LoadResString(IDS_POPUP_CLASS));
    HWND hwnd = CreateWindowExA(0, name, LoadResString(IDS_POPUP_TITLE), WS_POPUP, 64, 64, POPUP_WIDTH,
                                POPUP_HEIGHT, nullptr, nullptr, AppInstance, nullptr);
    if (!hwnd) {
        Popup.owner = nullptr;
        return nullptr;
    }
    // Filled in after the creation because WM_CREATE empties totalText, and before the window is
    // shown, so the first paint has the texts.
    Popup.sending = sending ? 1 : 0;
    CopyText(Popup.peer, sizeof(Popup.peer), peer);
    CopyText(Popup.file, sizeof(Popup.file), fileName);
    Popup.total = total;
    std::snprintf(Popup.totalText, sizeof(Popup.totalText), "%lu", (unsigned long)total);
    Popup.done = 0;
    // Shown without activation, so the keyboard focus stays where the user is typing.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    return hwnd;
}

// Does no harm when no pop-up is open. DestroyWindow runs PopupOnDestroy before it returns, while
// Popup still holds the handles to release.
void CloseFileXferWindow()
{
    if (Popup.window)
        DestroyWindow(Popup.window);
    ResetPopupState();
}

HWND FileXferWindow()
{
    return Popup.window;
}
