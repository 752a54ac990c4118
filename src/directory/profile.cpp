// Profiles exchanged with chat peers and the skinned pop-up that shows a
// peer's profile.
#include "directory/profile.h"

#include <cstdio>
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "directory/core/identity_core.h"
#include "directory/core/profile_rec.h"
#include "directory/identity.h"
#include "directory/identity_res.h"

// Shows a peer's profile in a single skinned pop-up and queues the records that ask for a profile
// or answer with one. A request marks the connection, and the reply is accepted only while that
// mark stands; it is then parsed into a new UserRecord and handed to ShowProfileWindow.
// ProfileWindow and ProfileShown are shared by the window procedure and the functions outside it,
// and the pop-up's WM_DESTROY handling frees the record and clears both. RegisterProfileClass has
// to run before the first pop-up is created.
HWND ProfileWindow;
UserRecord *ProfileShown;

namespace {

enum : int {
    POPUP_X = 128,
    POPUP_Y = 128,
    POPUP_WIDTH = 319,
    POPUP_HEIGHT = 182,
    TITLE_STRIP_BOTTOM = 21,
};
// Same area as the destination of kPressedClose: 287 + 17 = 304 and 3 + 15 = 18. PtInRect leaves
// out the right and bottom edges, so x runs from 287 to 303.
const RECT kCloseBox = {287, 3, 304, 18};

// The pieces of the skin: where each comes from and where it goes.
struct SkinPiece {
    int sx, sy, w, h, dx, dy;
};
// The pieces leave a hole from x 15 to 304 and y 99 to 167, which the comment edit control covers.
// The bottom strip moves from y 99 in the skin to 167, ending at 167 + 15 = 182, the pop-up's
// height.
const SkinPiece kFramePieces[] = {
    {0, 0, 319, 99, 0, 0},    // title strip and labels
    {0, 99, 319, 15, 0, 167}, // bottom strip
    {319, 0, 15, 68, 0, 99},  // left of the comment
    {334, 0, 15, 68, 304, 99}, // right of the comment
};
const SkinPiece kPressedClose = {319, 68, 17, 15, 287, 3};

// The pop-up's drawing and dragging state (window long 0).
struct ProfilePopup {
    SkinPalette skin;
    HBITMAP bitmap;
    HDC memory;
    HGDIOBJ oldBitmap;
    HFONT font;
    HWND comment;
    bool closePressed;
    bool dragging;
    // The drag is measured in screen coordinates because client coordinates shift as the window
    // itself moves.
    POINT pressPoint;   // screen
    POINT windowOrigin; // screen, at the press
};

// Gives null before WM_CREATE has stored the state and after WM_DESTROY has cleared it, so message
// handlers test the result.
ProfilePopup *PopupOf(HWND hwnd)
{
    return (ProfilePopup *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

void Blit(HDC dc, HDC memory, const SkinPiece &p)
{
    BitBlt(dc, p.dx, p.dy, p.w, p.h, memory, p.sx, p.sy, SRCCOPY);
}

void DrawClipped(HDC dc, int x, int y, const RECT &clip, const char *text)
{
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, text, (UINT)std::strlen(text), nullptr);
}

// An age of 0 and a gender other than 1 or 2 count as not given and leave their places blank.
// Handle, location and occupation are clipped at x 303, so long text from a peer stays off the
// right border.
void DrawProfileTexts(HDC dc, const UserRecord &u)
{
    static const RECT handleClip = {50, 21, 303, 38};
    static const RECT locationClip = {62, 56, 303, 73};
    static const RECT occupationClip = {78, 74, 303, 90};
    DrawClipped(dc, 55, 23, handleClip, u.handle);
    if (u.age) {
        char age[8];
        std::snprintf(age, sizeof(age), "%u", unsigned(u.age));
        TextOutA(dc, 47, 41, age, (int)std::strlen(age));
    }
    if (u.gender == 1 || u.gender == 2) {
        const char *g = LoadResString(u.gender == 1 ? IDS_PROFILE_FEMALE : IDS_PROFILE_MALE);
        TextOutA(dc, 201, 41, g, (int)std::strlen(g));
    }
    char location[200];
    FormatProfileLocation(location, sizeof(location), u, LoadResString(IDS_PROFILE_SEPARATOR));
    DrawClipped(dc, 67, 58, locationClip, location);
    DrawClipped(dc, 83, 76, occupationClip, u.occupation);
}

void DrawCloseBox(HWND hwnd, const ProfilePopup *p)
{
    HDC dc = GetDC(hwnd);
    if (p->skin.palette) {
        SelectPalette(dc, p->skin.palette, FALSE);
        RealizePalette(dc);
    }
    // The first frame piece is drawn at 0,0 from 0,0, so the released button is found in the skin
    // at its window position, 287,3.
    const SkinPiece &released = kFramePieces[0];
    if (p->closePressed)
        Blit(dc, p->memory, kPressedClose);
    else
        BitBlt(dc, kPressedClose.dx, kPressedClose.dy, kPressedClose.w, kPressedClose.h, p->memory,
               released.sx + kPressedClose.dx, released.sy + kPressedClose.dy, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

BOOL ProfileOnCreate(HWND hwnd)
{
    ProfilePopup *p = (ProfilePopup *)AllocGlobalMem(sizeof(ProfilePopup));
    if (!p)
        return FALSE;
    // Stored before anything else can fail: returning FALSE makes the window go through
    // WM_DESTROY, and ProfileOnDestroy finds the state to free through this long.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)p);
    p->comment = CreateWindowExA(0, "EDIT", ProfileShown ? ProfileShown->comment : "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                     ES_NOHIDESEL | ES_AUTOVSCROLL,
                                 14, 99, 290, 68, hwnd, nullptr, AppInstance, nullptr);
    if (!p->comment)
        return FALSE;
    p->bitmap = LoadSkinBitmap(&p->skin, MAKEINTRESOURCEA(IDB_PROFILE_SKIN));
    HDC dc = GetDC(hwnd);
    p->memory = CreateCompatibleDC(dc);
    ReleaseDC(hwnd, dc);
    // The previous bitmap is kept because the skin has to be selected out of the memory DC again
    // before it can be deleted. A missing skin or font does not stop the creation; painting goes
    // on without it.
    if (p->memory && p->bitmap)
        p->oldBitmap = SelectObject(p->memory, p->bitmap);
    p->font = CreateFontA(-12, 0, 0, 0, 500, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                          LoadResString(IDS_PROFILE_FONT));
    return TRUE;
}

// Also runs after a creation that stopped halfway, so each handle is tested and those not yet made
// must read as zero.
void ProfileOnDestroy(HWND hwnd)
{
    ProfilePopup *p = PopupOf(hwnd);
    if (p) {
        if (p->dragging)
            ReleaseCapture();
        if (p->memory) {
            if (p->oldBitmap)
                SelectObject(p->memory, p->oldBitmap);
            DeleteDC(p->memory);
        }
        if (p->bitmap)
            DeleteObject(p->bitmap);
        if (p->font)
            DeleteObject(p->font);
        FreeSkinPalette(&p->skin);
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        FreeGlobalMem(&p);
    }
    // ProfileWindow is still null while the window is being created, so the second test lets a
    // failed creation release the record as well. A window that is not the current one leaves the
    // shared record alone.
    if (ProfileWindow == hwnd || !ProfileWindow) {
        FreeGlobalMem(&ProfileShown);
        ProfileWindow = nullptr;
    }
}

void ProfileOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    ProfilePopup *p = PopupOf(hwnd);
    if (p && p->memory) {
        if (p->skin.palette) {
            SelectPalette(dc, p->skin.palette, FALSE);
            RealizePalette(dc);
            // The memory DC gets the same palette as the window, so the skin's colours match when
            // copied on a palette display.
            SelectPalette(p->memory, p->skin.palette, FALSE);
            RealizePalette(p->memory);
        }
        for (const SkinPiece &piece : kFramePieces)
            Blit(dc, p->memory, piece);
        if (ProfileShown) {
            HGDIOBJ oldFont = p->font ? SelectObject(dc, p->font) : nullptr;
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkMode(dc, TRANSPARENT);
            DrawProfileTexts(dc, *ProfileShown);
            // The class uses CS_CLASSDC, so selections outlive EndPaint; the font must be out of
            // the DC before ProfileOnDestroy deletes it.
            if (oldFont)
                SelectObject(dc, oldFont);
        }
        if (p->closePressed)
            Blit(dc, p->memory, kPressedClose);
    }
    EndPaint(hwnd, &ps);
}

void ProfileOnLButtonDown(HWND hwnd, LPARAM lParam)
{
    ProfilePopup *p = PopupOf(hwnd);
    if (!p)
        return;
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    // Tested before the title strip, since the box lies inside it and a press there would
    // otherwise start a drag.
    if (PtInRect(&kCloseBox, pt)) {
        p->closePressed = true;
        DrawCloseBox(hwnd, p);
        SetCapture(hwnd);
        return;
    }
    if (pt.y >= TITLE_STRIP_BOTTOM)
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    p->windowOrigin = {r.left, r.top};
    GetCursorPos(&p->pressPoint);
    p->dragging = true;
    SetCapture(hwnd);
}

void ProfileOnMouseMove(HWND hwnd, LPARAM lParam)
{
    ProfilePopup *p = PopupOf(hwnd);
    if (!p)
        return;
    if (p->dragging) {
        POINT now;
        GetCursorPos(&now);
        // Works from the position at the press, not the last move, so rounding or skipped moves
        // cannot add up. With the window at 128,128, a press at 200,135 and the cursor now at
        // 210,130, it goes to 138,123.
        SetWindowPos(hwnd, nullptr, p->windowOrigin.x + now.x - p->pressPoint.x,
                     p->windowOrigin.y + now.y - p->pressPoint.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // With the mouse captured, positions left of or above the window are negative; the casts to
    // short keep the sign.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    // Leaving the box cancels the press for good: coming back does not press it again, and the
    // release then closes nothing.
    if (p->closePressed && !PtInRect(&kCloseBox, pt)) {
        p->closePressed = false;
        DrawCloseBox(hwnd, p);
    }
}

void ProfileOnLButtonUp(HWND hwnd, LPARAM lParam)
{
    ProfilePopup *p = PopupOf(hwnd);
    if (!p)
        return;
    if (p->dragging) {
        p->dragging = false;
        ReleaseCapture();
        return;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (p->closePressed && PtInRect(&kCloseBox, pt)) {
        p->closePressed = false;
        DrawCloseBox(hwnd, p);
        // DestroyWindow runs ProfileOnDestroy before it returns, which frees p, so the redraw
        // comes first and nothing may use p afterwards.
        DestroyWindow(hwnd);
    }
}

LRESULT CALLBACK ProfileWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Returning -1 makes CreateWindowExA destroy the window and return null, which
    // ShowProfileWindow handles.
    case WM_CREATE: return ProfileOnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY: ProfileOnDestroy(hwnd); return 0;
    case WM_PAINT: ProfileOnPaint(hwnd); return 0;
    case WM_LBUTTONDOWN: ProfileOnLButtonDown(hwnd, lParam); return 0;
    case WM_MOUSEMOVE: ProfileOnMouseMove(hwnd, lParam); return 0;
    case WM_LBUTTONUP: ProfileOnLButtonUp(hwnd, lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

BOOL RegisterProfileClass()
{
    return RegisterWindowClass("MVProfile", ProfileWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                               LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_PROFILE)), nullptr);
}

void SendProfileRequest(ConnectionRecord *connection)
{
    uint8_t record[GPRF_SIZE];
    BuildProfileRequest(record, sizeof(record));
    // Marked only once the request is queued, so a request that was dropped leaves no reply
    // expected. The mark is a flag, not a count: two requests sent before an answer still let only
    // one reply through.
    if (QueueInband(connection, record, sizeof(record)))
        connection->flags |= PEER_FLAG_PROFILE_ASKED;
}

void SendProfileReply(ConnectionRecord *connection)
{
    uint8_t record[RPRF_SIZE];
    BuildProfileRecord(record, sizeof(record), *LocalUser);
    QueueInband(connection, record, sizeof(record));
}

void ReceiveProfileRecord(ConnectionRecord *connection, const uint8_t *record, size_t size)
{
    // The connection must still be listed before its flags are read or changed.
    if (!connection || !record || !IsConnectionListed(connection))
        return;
    // Only the answer to this copy's own GPRF opens the pop-up: otherwise
    // any peer could put it up, and take the focus, as often as it likes.
    if (!(connection->flags & PEER_FLAG_PROFILE_ASKED))
        return;
    // Cleared before the record is parsed, so a malformed reply uses up the request too.
    connection->flags &= ~PEER_FLAG_PROFILE_ASKED;
    UserRecord *shown = (UserRecord *)AllocGlobalMem(sizeof(UserRecord));
    if (!shown)
        return;
    if (!ReadProfileRecord(record, size, shown)) {
        FreeGlobalMem(&shown);
        return;
    }
    // The pop-up shows the handle already known for the connection, whatever handle the record
    // carries.
    CopyText(shown->handle, sizeof(shown->handle), connection->handle);
    if (ProfileWindow)
        DestroyWindow(ProfileWindow);
    ShowProfileWindow(shown);
    // Showing the pop-up activates it; the focus goes back to the main window.
    if (MainWindow)
        SetFocus(MainWindow);
}

HWND ShowProfileWindow(UserRecord *record)
{
    // The old window has to go before ProfileShown changes: its WM_DESTROY frees whatever
    // ProfileShown points to, which would otherwise be the new record, while the old one leaked.
    if (ProfileWindow)
        DestroyWindow(ProfileWindow);
    // Set before the creation because WM_CREATE reads the comment text from it.
    ProfileShown = record;
    HWND w = CreateWindowExA(0, "MVProfile", LoadResString(IDS_PROFILE_TITLE), WS_POPUP, POPUP_X, POPUP_Y,
                             POPUP_WIDTH, POPUP_HEIGHT, MainWindow, nullptr, AppInstance, nullptr);
    if (!w) {
        // The failed creation's WM_DESTROY, if any, already freed it.
        if (ProfileShown == record)
            FreeGlobalMem(&ProfileShown);
        ProfileShown = nullptr;
        return nullptr;
    }
    // Set only after the creation succeeds; until then its null value tells ProfileOnDestroy that
    // a failing window owns the record.
    ProfileWindow = w;
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    return w;
}
