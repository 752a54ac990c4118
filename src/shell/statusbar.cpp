// The status bar "MirvakStatus": the last status text, the network activity
// light and, on the main window's bar, the answering-machine icon.
#include "shell/statusbar.h"

#include "base/bars.h"
#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/connection_state.h"
#include "conference/conference.h"
#include "shell/classes.h"
#include "shell/core/statusbar_core.h"
#include "shell/mainwnd.h"

namespace {

// Draws and runs the status bar window. Pictures, font and metrics sit in one shared record, while
// each window keeps its own text block and activity bits in its extra bytes.
// LoadStatusBarResources has to succeed before a bar is created, because creation is refused
// otherwise. A text message is stored and drawn at once; an activity message only adds bits, which
// the 200 ms timer later turns into a light. Painting rebuilds the whole bar from that stored
// state, with the layout worked out afresh from the client width.
const int kLightCount = 8; // four lights without a connected peer, four with
const UINT_PTR kActivityTimer = 1;
const UINT kActivityMs = 200;
const int kTextBlockSize = STATUS_TEXT_MAX + 1;

// What every status bar shares, loaded once at start-up.
struct StatusShared {
    // Set only when both the font and the memory DC exist; a missing bitmap does not clear it.
    BOOL loaded;
    int border; // SM_CYBORDER
    int height; // the bar's height
    HFONT font;
    HBITMAP lights[kLightCount];
    HBITMAP answer[2];
    // One scratch DC serves every bar, so whoever selects a bitmap into it has to put the old
    // object back.
    HDC memory;
};
StatusShared Shared;

// The block belongs to the window: StatusOnCreate allocates it and StatusOnDestroy frees it.
// Outside that span the result is null, which callers have to allow for.
char *GetText(HWND hwnd)
{
    return (char *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

// The upper 16 bits hold the light that a repaint shows.
uint32_t GetActivity(HWND hwnd)
{
    return (uint32_t)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(1));
}

void SetActivity(HWND hwnd, uint32_t bits)
{
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(1), (LONG_PTR)bits);
}

bool IsMainStatusBar(HWND hwnd)
{
    // The first test keeps a bar without a parent from matching while MainWindow is still null.
    return MainWindow && GetParent(hwnd) == MainWindow;
}

COLORREF FittedColor(StatusFit fit)
{
    // Indexed directly by StatusFit, so the order has to follow that enumeration. FIT_KEEP has no
    // colour here, and LoadFittedBitmap skips it before calling.
    static const int kSysColors[] = {COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                                     COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
    return GetSysColor(kSysColors[fit]);
}

// A device bitmap from a 16-colour bitmap resource whose colours are fitted
// to the user's colour scheme; 0 when it is missing or malformed.
HBITMAP LoadFittedBitmap(int id)
{
    HRSRC res = FindResourceA(AppInstance, MAKEINTRESOURCEA(id), (LPCSTR)RT_BITMAP);
    HGLOBAL loaded = res ? LoadResource(AppInstance, res) : nullptr;
    const BYTE *data = loaded ? (const BYTE *)LockResource(loaded) : nullptr;
    DWORD size = res ? SizeofResource(AppInstance, res) : 0;
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER header;
    CopyMemory(&header, data, sizeof(header));
    unsigned colors = DibColorTableCount(header.biClrUsed, header.biBitCount);
    // The limit of 256 colours matches the table allocated below. A negative height is allowed, as
    // it marks a bitmap stored top row first.
    if (header.biSize < sizeof(header) || header.biSize > size || colors > 256 || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biCompression != BI_RGB)
        return nullptr;
    // The pixels start here: a 40-byte header with 16 colours gives 40 + 64 = 104.
    DWORD tableEnd = header.biSize + colors * 4;
    // Rows are padded to whole 32-bit units: 20 pixels at 4 bits are 80 bits, which take 3 units
    // or 12 bytes.
    DWORD stride = ((DWORD)header.biWidth * header.biBitCount + 31) / 32 * 4;
    DWORD rows = (DWORD)(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    // tableEnd is tested first so that the subtraction cannot wrap below zero.
    if (tableEnd > size || stride * rows > size - tableEnd)
        return nullptr;

    // A copy of the header and the colour table, since resources are
    // read-only.
    BITMAPINFO *info = (BITMAPINFO *)AllocGlobalMem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    if (!info)
        return nullptr;
    info->bmiHeader = header;
    // The resource's header may be longer than the plain one, but the copied colour table follows
    // directly after a plain header, so the size has to say so.
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    CopyMemory(info->bmiColors, data + header.biSize, colors * 4);
    // Only the first 16 entries are fitted; further ones keep their own colours.
    for (unsigned i = 0; i < colors && i < 16; i++) {
        RGBQUAD &q = info->bmiColors[i];
        StatusFit fit = StatusFitColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
        if (fit == FIT_KEEP)
            continue;
        COLORREF c = FittedColor(fit);
        q.rgbRed = GetRValue(c);
        q.rgbGreen = GetGValue(c);
        q.rgbBlue = GetBValue(c);
    }
    HDC screen = GetDC(nullptr);
    // The fitted colours become fixed in the device bitmap here, so the copied table can be freed
    // afterwards.
    HBITMAP bmp = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, data + tableEnd, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    FreeGlobalMem(&info);
    return bmp;
}

// A bitmap that failed to load is tried again each time it is needed.
HBITMAP SharedBitmap(HBITMAP *slot, int id)
{
    if (!*slot)
        *slot = LoadFittedBitmap(id);
    return *slot;
}

HBITMAP LightBitmap(int index)
{
    // The light resources need consecutive ids from IDB_LIGHT_IDLE, in the order of the index.
    return SharedBitmap(&Shared.lights[index], IDB_LIGHT_IDLE + index);
}

HBITMAP AnswerBitmap(bool on)
{
    return SharedBitmap(&Shared.answer[on ? 1 : 0], on ? IDB_ANSWER_ON : IDB_ANSWER_OFF);
}

void CopyBitmap(HDC hdc, HBITMAP bmp, int x, int y, int w, int h)
{
    // A missing picture leaves the background as it is.
    if (!bmp || !Shared.memory)
        return;
    HGDIOBJ old = SelectObject(Shared.memory, bmp);
    BitBlt(hdc, x, y, w, h, Shared.memory, 0, 0, SRCCOPY);
    SelectObject(Shared.memory, old);
}

void Geometry(HWND hwnd, StatusGeometry *g)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    StatusLayout(rc.right, Shared.border, IsMainStatusBar(hwnd), g);
}

// The owner has a connected peer: the main bar asks the chat connections,
// a conference bar its conference.
bool OwnerConnected(HWND hwnd)
{
    if (IsMainStatusBar(hwnd))
        return AnyConnectionConnected() != FALSE;
    return ConferenceHasConnected(GetParent(hwnd)) != FALSE;
}

void DrawLight(HWND hwnd, HDC hdc, const StatusGeometry &g, int light)
{
    // Light 2 uses picture 2 without a connected peer and picture 6 with one.
    int index = (light & 3) + (OwnerConnected(hwnd) ? 4 : 0);
    CopyBitmap(hdc, LightBitmap(index), g.lightX, g.lightY, STATUS_LIGHT_WIDTH, STATUS_LIGHT_HEIGHT);
}

RECT TextField(const StatusGeometry &g)
{
    int b = Shared.border;
    // With a border of 1, a text width of 200 and a height of 20, the field runs from (3, 3) to
    // (203, 17).
    RECT rc = {3 * b, 3 * b, 3 * b + g.textWidth, Shared.height - 3 * b};
    return rc;
}

void DrawStatusText(HWND hwnd, HDC hdc, const StatusGeometry &g)
{
    const char *text = GetText(hwnd);
    RECT field = TextField(g);
    // Keeps the opaque fill one border away from the sunken outline, which lies just outside the
    // field.
    InflateRect(&field, -Shared.border, -Shared.border);
    HGDIOBJ old = SelectObject(hdc, Shared.font);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
    SetBkMode(hdc, OPAQUE);
    // ETO_OPAQUE fills the whole field, so a shorter or empty text wipes out the longer one before
    // it.
    ExtTextOutA(hdc, g.textX, g.textY, ETO_OPAQUE | ETO_CLIPPED, &field, text ? text : "",
                text ? lstrlenA(text) : 0, nullptr);
    SelectObject(hdc, old);
}

// A sunken outline one border outside the rectangle.
void DrawSunken(HDC hdc, RECT rc)
{
    int b = Shared.border;
    InflateRect(&rc, b, b);
    HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    HBRUSH light = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT edge = {rc.left, rc.top, rc.right, rc.top + b};
    FillRect(hdc, &edge, shadow);
    edge = {rc.left, rc.top, rc.left + b, rc.bottom};
    FillRect(hdc, &edge, shadow);
    // The light edges are drawn after the shadow ones and so own the bottom left and top right
    // corners.
    edge = {rc.left, rc.bottom - b, rc.right, rc.bottom};
    FillRect(hdc, &edge, light);
    edge = {rc.right - b, rc.top, rc.right, rc.bottom};
    FillRect(hdc, &edge, light);
    DeleteObject(shadow);
    DeleteObject(light);
}

RECT BoxAt(int x, int y, int w, int h)
{
    RECT rc = {x, y, x + w, y + h};
    return rc;
}

void StatusOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(hdc, &rc, face);
    DeleteObject(face);
    StatusGeometry g;
    Geometry(hwnd, &g);
    DrawSunken(hdc, TextField(g));
    DrawStatusText(hwnd, hdc, g);
    if (IsMainStatusBar(hwnd)) {
        DrawSunken(hdc, BoxAt(g.iconX, g.iconY, STATUS_ICON_WIDTH, STATUS_ICON_HEIGHT));
        CopyBitmap(hdc, AnswerBitmap(AnswerMachineOn != 0), g.iconX, g.iconY, STATUS_ICON_WIDTH,
                   STATUS_ICON_HEIGHT);
    }
    DrawSunken(hdc, BoxAt(g.lightX, g.lightY, STATUS_LIGHT_WIDTH, STATUS_LIGHT_HEIGHT));
    // Repeats the light last stored, so a repaint does not have to wait for the next tick.
    DrawLight(hwnd, hdc, g, (int)(GetActivity(hwnd) >> 16));
    EndPaint(hwnd, &ps);
}

LRESULT StatusOnCreate(HWND hwnd)
{
    // Returning -1 makes the window's creation fail.
    if (!Shared.loaded)
        return -1;
    char *text = (char *)AllocGlobalMem(kTextBlockSize);
    if (!text)
        return -1;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)text);
    SetActivity(hwnd, 0);
    SetTimer(hwnd, kActivityTimer, kActivityMs, nullptr);
    return 0;
}

void StatusOnDestroy(HWND hwnd)
{
    KillTimer(hwnd, kActivityTimer);
    char *text = GetText(hwnd);
    // Cleared before the block is freed, so that a late text message finds null and does not write
    // to released memory.
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
    FreeGlobalMem(&text);
}

void StatusOnText(HWND hwnd, const char *text)
{
    char *block = GetText(hwnd);
    if (!block)
        return;
    CopyText(block, kTextBlockSize, text);
    // Kept as the window text too, so other programs can read the line.
    DefWindowProcA(hwnd, WM_SETTEXT, 0, (LPARAM)block);
    StatusGeometry g;
    Geometry(hwnd, &g);
    HDC hdc = GetDC(hwnd);
    DrawStatusText(hwnd, hdc, g);
    ReleaseDC(hwnd, hdc);
}

void StatusOnTimer(HWND hwnd)
{
    int light;
    uint32_t bits = StatusActivityTick(GetActivity(hwnd), &light);
    SetActivity(hwnd, bits);
    // A negative light means there is nothing to draw. The new bits are stored before this test,
    // since they may have changed all the same.
    if (light < 0)
        return;
    StatusGeometry g;
    Geometry(hwnd, &g);
    HDC hdc = GetDC(hwnd);
    DrawLight(hwnd, hdc, g, light);
    ReleaseDC(hwnd, hdc);
}

void StatusOnLButtonDown(HWND hwnd, int x, int y)
{
    // Only the main window's bar shows the icon, so clicks on other bars do nothing.
    if (!IsMainStatusBar(hwnd))
        return;
    StatusGeometry g;
    Geometry(hwnd, &g);
    if (StatusIconHit(g, x, y))
        SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(IDM_ANSWER_MACHINE, 0), 0);
}

} // namespace

LRESULT CALLBACK StatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return StatusOnCreate(hwnd);
    case WM_DESTROY:
        StatusOnDestroy(hwnd);
        return 0;
    case WM_SIZE:
        PlaceBarInParent(hwnd, TRUE, Shared.height);
        return 0;
    case WM_PAINT:
        StatusOnPaint(hwnd);
        return 0;
    case UM_STATUSTEXT:
        StatusOnText(hwnd, (const char *)lParam);
        return 0;
    case UM_NETACTIVITY:
        // Nothing is drawn here, so a burst of traffic costs no painting until the timer fires.
        SetActivity(hwnd, StatusAddActivity(GetActivity(hwnd), (uint32_t)wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kActivityTimer)
            StatusOnTimer(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        // The casts keep the sign of the coordinates: 0xFFFF becomes -1, not 65535.
        StatusOnLButtonDown(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL LoadStatusBarResources()
{
    if (Shared.loaded)
        return TRUE;
    Shared.border = GetSystemMetrics(SM_CYBORDER);
    HDC screen = GetDC(nullptr);
    // Ten points at the screen's resolution: at 96 dpi this is 13 pixels. The negative value asks
    // for character height, without internal leading.
    Shared.font = CreateFontA(-MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                              ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              VARIABLE_PITCH | FF_SWISS, "Helv");
    // The stock font serves only for measuring; without Shared.font the load still fails below.
    HGDIOBJ old = SelectObject(screen, Shared.font ? (HGDIOBJ)Shared.font : GetStockObject(ANSI_VAR_FONT));
    TEXTMETRICA tm;
    ZeroMemory(&tm, sizeof(tm));
    GetTextMetricsA(screen, &tm);
    SelectObject(screen, old);
    Shared.memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    Shared.height = StatusBarHeight(Shared.border, tm.tmHeight, tm.tmExternalLeading);
    // Results are ignored, because SharedBitmap tries a missing picture again when it is drawn.
    for (int i = 0; i < kLightCount; i++)
        LightBitmap(i);
    AnswerBitmap(false);
    AnswerBitmap(true);
    Shared.loaded = Shared.font && Shared.memory;
    if (!Shared.loaded)
        FreeStatusBarResources();
    return Shared.loaded;
}

// Also cleans up a partial load, since each handle is tested first. Zeroing the record clears the
// loaded flag too, so a second call does nothing and a later load starts afresh.
void FreeStatusBarResources()
{
    for (HBITMAP &bmp : Shared.lights)
        if (bmp)
            DeleteObject(bmp);
    for (HBITMAP &bmp : Shared.answer)
        if (bmp)
            DeleteObject(bmp);
    if (Shared.font)
        DeleteObject(Shared.font);
    if (Shared.memory)
        DeleteDC(Shared.memory);
    ZeroMemory(&Shared, sizeof(Shared));
}
