// The credits dialog's scrolling page.
#include "shell/credits.h"

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "shell/classes.h"
#include "shell/dialogs_res.h"
#include "shell/shell_res.h"

namespace {

// The scroller's record, in its window long: the page drawn once, off
// screen, and where the view of it stands.
struct CreditsPage {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    HPALETTE palette;
    int position;
};

// The size of one picture on the sheet, used both to find it there and to copy it.
const int kPictureWidth = 80;
const int kPictureHeight = 60;
const int kSheetColumns = 4; // the sheet's pictures, in two rows
const int kTextX = 120;
const int kLine = 18;        // from one text line to the next
const int kHeadingGap = 20;  // from the heading to the first text line

// One entry of the page: a picture of the sheet at the left, a heading and
// one or two text lines at the right.  The last entry names the program and
// its version.
struct CreditsEntry {
    // Index into the sheet, counted row by row from 0.
    int picture;
    int pictureX;
    int top;
    // String ids; a text id of 0 means no line, and a first text of 0 puts the version text there
    // instead.
    UINT heading;
    UINT text[2];
};

// Each top must leave room for the entry above and keep its lines inside CREDITS_PAGE_HEIGHT.
// Entry 3 has two text lines, at 290 and 308, so the next one starts at 365.
const CreditsEntry kEntries[] = {
    {0, 20, 30, 9302, {9303, 0}},
    {1, 21, 110, 9304, {9305, 0}},
    {2, 20, 190, 9306, {9307, 0}},
    {3, 30, 270, 9308, {9309, 9310}},
    {4, 20, 365, 9311, {9312, 0}},
    {5, 21, 445, 9313, {9314, 0}},
    {6, 20, 525, IDS_APPNAME, {0, 0}},
};

// Null before CreditsOnCreate has stored the record and after CreditsOnDestroy has cleared it, so
// callers test the result.
CreditsPage *PageOf(HWND hwnd)
{
    return (CreditsPage *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

HFONT MakeFont(const char *face, int height, BOOL italic, BOOL underline)
{
    return CreateFontA(height, 0, 0, 0, 700, italic, underline, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// Leaves its font selected in the DC; DrawEntries puts the old one back before it deletes the
// fonts.
void DrawLine(HDC dc, HFONT font, int y, const char *text)
{
    SelectObject(dc, font);
    TextOutA(dc, kTextX, y, text, lstrlenA(text));
}

// Writes the entries on the page, copying each picture from the sheet.
void DrawEntries(HDC page, HDC sheet)
{
    char face[LF_FACESIZE];
    CopyText(face, sizeof(face), LoadResString(IDS_CREDITS_FONT));
    HFONT heading = MakeFont(face, -16, FALSE, TRUE);
    HFONT text = MakeFont(face, -14, TRUE, FALSE);
    HGDIOBJ oldFont = SelectObject(page, heading);
    SetTextColor(page, RGB(0, 0, 0));
    SetBkMode(page, TRANSPARENT);
    for (const CreditsEntry &e : kEntries) {
        // Picture 5 is in column 5 % 4 = 1 and row 5 / 4 = 1, so it is copied from (80, 60).
        int sx = (e.picture % kSheetColumns) * kPictureWidth;
        int sy = (e.picture / kSheetColumns) * kPictureHeight;
        BitBlt(page, e.pictureX, e.top - 5, kPictureWidth, kPictureHeight, sheet, sx, sy, SRCCOPY);
        DrawLine(page, heading, e.top, LoadResString(e.heading));
        int y = e.top + kHeadingGap;
        for (UINT id : e.text) {
            if (id)
                DrawLine(page, text, y, LoadResString(id));
            y += kLine;
        }
        if (!e.text[0])
            DrawLine(page, text, e.top + kHeadingGap, kVersionText);
    }
    // A font must not be deleted while a DC still has it selected.
    SelectObject(page, oldFont);
    DeleteObject(heading);
    DeleteObject(text);
}

// Draws the whole page once into a memory bitmap, so that painting and scrolling only copy a part
// of it. A FALSE result makes WM_CREATE return -1; the system then destroys the window, and
// CreditsOnDestroy frees whatever the record already holds.
BOOL CreditsOnCreate(HWND hwnd)
{
    CreditsPage *page = (CreditsPage *)AllocGlobalMem(sizeof(CreditsPage));
    if (!page)
        return FALSE;
    // Stored before anything can fail below, since CreditsOnDestroy finds the record only through
    // the window long.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)page);
    // One skin record serves both loads; the palette it ends up with belongs to the page and is
    // deleted with it.
    SkinPalette skin = {nullptr, FALSE};
    HBITMAP sheetBitmap = LoadSkinBitmap(&skin, MAKEINTRESOURCEA(IDB_CREDITS_SHEET));
    page->bitmap = LoadSkinBitmap(&skin, MAKEINTRESOURCEA(IDB_CREDITS_PAGE));
    page->palette = skin.palette;
    HDC screen = GetDC(hwnd);
    page->dc = CreateCompatibleDC(screen);
    HDC sheet = CreateCompatibleDC(screen);
    ReleaseDC(hwnd, screen);
    if (!sheetBitmap || !page->bitmap || !page->dc || !sheet) {
        // Only the sheet's DC and bitmap are freed here, because the record does not hold them.
        // Freeing the page's own objects as well would release them twice.
        if (sheet)
            DeleteDC(sheet);
        if (sheetBitmap)
            DeleteObject(sheetBitmap);
        return FALSE;
    }
    page->oldBitmap = SelectObject(page->dc, page->bitmap);
    HGDIOBJ oldSheet = SelectObject(sheet, sheetBitmap);
    // The palette goes into both DCs before DrawEntries copies from one to the other.
    if (page->palette) {
        SelectPalette(page->dc, page->palette, FALSE);
        RealizePalette(page->dc);
        SelectPalette(sheet, page->palette, FALSE);
        RealizePalette(sheet);
    }
    DrawEntries(page->dc, sheet);
    // The sheet's bitmap has to leave its DC before it can be deleted.
    SelectObject(sheet, oldSheet);
    DeleteDC(sheet);
    DeleteObject(sheetBitmap);

    page->position = 0;
    SetScrollRange(hwnd, SB_VERT, 0, CREDITS_MAX_SCROLL, FALSE);
    SetScrollPos(hwnd, SB_VERT, 0, TRUE);
    return TRUE;
}

void CreditsOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    CreditsPage *page = PageOf(hwnd);
    if (page && page->dc) {
        HPALETTE old = nullptr;
        if (page->palette) {
            old = SelectPalette(dc, page->palette, FALSE);
            RealizePalette(dc);
            SelectPalette(page->dc, page->palette, FALSE);
        }
        // The position is the top row of the visible part. As it never exceeds CREDITS_MAX_SCROLL,
        // the copy stays on the page: 410 + 200 = 610.
        BitBlt(dc, 0, 0, CREDITS_PAGE_WIDTH, CREDITS_VIEW_HEIGHT, page->dc, 0, page->position, SRCCOPY);
        if (old)
            SelectPalette(dc, old, FALSE);
    }
    // Reached even without a page: BeginPaint needs its EndPaint.
    EndPaint(hwnd, &ps);
}

// The thumb value counts only for the two thumb codes; the line and page codes move from the
// stored position.
void CreditsOnVScroll(HWND hwnd, int code, int thumb)
{
    CreditsPage *page = PageOf(hwnd);
    if (!page)
        return;
    int position = page->position;
    switch (code) {
    case SB_LINEUP: position -= 20; break;
    case SB_LINEDOWN: position += 20; break;
    case SB_PAGEUP: position -= 100; break;
    case SB_PAGEDOWN: position += 100; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = thumb; break;
    default: return;
    }
    // A page down from 400 gives 500, which is held at 410.
    position = position < 0 ? 0 : position > CREDITS_MAX_SCROLL ? CREDITS_MAX_SCROLL : position;
    // At either end nothing moves, so nothing is repainted.
    if (position == page->position)
        return;
    page->position = position;
    SetScrollPos(hwnd, SB_VERT, position, TRUE);
    // No erasing is needed, as the copy covers the view; UpdateWindow paints at once, so the page
    // follows a dragged thumb.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void CreditsOnDestroy(HWND hwnd)
{
    CreditsPage *page = PageOf(hwnd);
    if (!page)
        return;
    // Cleared first, so that a later message finds no record instead of a freed one.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
    if (page->dc) {
        // The bitmap is taken out of the DC and the DC deleted before the bitmap and palette,
        // which cannot be deleted properly while selected.
        if (page->oldBitmap)
            SelectObject(page->dc, page->oldBitmap);
        DeleteDC(page->dc);
    }
    if (page->bitmap)
        DeleteObject(page->bitmap);
    if (page->palette)
        DeleteObject(page->palette);
    FreeGlobalMem(&page);
}

LRESULT CALLBACK CreditsScrollerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return CreditsOnCreate(hwnd) ? 0 : -1;
    case WM_PAINT: CreditsOnPaint(hwnd); return 0;
    case WM_VSCROLL: CreditsOnVScroll(hwnd, LOWORD(wParam), (short)HIWORD(wParam)); return 0;
    case WM_DESTROY: CreditsOnDestroy(hwnd); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// The scroller is created hidden and shown afterwards. If it cannot be made, the dialog ends
// before it appears, with result 0 where closing gives 1; ShowCredits ignores both.
BOOL CreditsOnInitDialog(HWND hwnd)
{
    HWND scroller = CreateWindowExA(0, "MVCreditsScroller", "", WS_CHILD | WS_VSCROLL, 10, 10, CREDITS_PAGE_WIDTH,
                                    CREDITS_VIEW_HEIGHT, hwnd, nullptr, AppInstance, nullptr);
    if (!scroller) {
        EndDialog(hwnd, 0);
        return TRUE;
    }
    ShowWindow(scroller, SW_SHOW);
    return TRUE;
}

} // namespace

// The help hook sees each message first, and one it handles goes no further. Esc also arrives as
// IDCANCEL.
INT_PTR CALLBACK CreditsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (PressHelpOnHook(hwnd, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return CreditsOnInitDialog(hwnd);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL: EndDialog(hwnd, 1); return TRUE;
        case IDC_HELP_BUTTON: ShowHelp(hwnd, HELP_CONTEXT, IDD_CREDITS); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

void ShowCredits(HWND owner)
{
    DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CREDITS), owner, CreditsDlgProc, 0);
}

// The one window long holds the CreditsPage pointer that PageOf reads. This has to run before the
// dialog opens, or the scroller cannot be created; RegisterOtherClasses calls it at start-up.
BOOL RegisterCreditsScrollerClass()
{
    return RegisterWindowClass("MVCreditsScroller", CreditsScrollerWndProc,
                               CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1, nullptr, nullptr);
}
