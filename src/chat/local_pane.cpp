// The local typing pane "MirvakLocal": its window procedure.
#include "base/classes.h"
#include "base/core/colors.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/text_pane.h"
#include "chat/transport.h"
#include "chat/typing.h"

namespace {

const char kLastColorsKey[] = "LAST_COLORS";
// PlayMacroKey takes an index from 0 to 11: F1 gives 0 and F12 gives 11.
const int kMacroCount = 12;
// F10 is the tenth function key, so its index counted from 0 is 9.
const int kF10Macro = 9;
// lParam bit 29 of a key message: Alt was down.
const LPARAM kAltDown = (LPARAM)1 << 29;

BOOL LocalOnCreate(HWND hwnd)
{
    // Only the low byte of the stored number becomes the pane's colour, so a stored 260 would give
    // 4.
    long colour = ReadSettingNumber(Settings->IniPath, kLastColorsKey, START_TEXT_COLOR);
    LocalTextRecord = AllocTextRecord(LocalBufferSize, (uint8_t)(colour & 0xFF));
    if (!LocalTextRecord) {
        ReportMessage(GetParent(hwnd), REPORT_BOX, MB_OK | MB_ICONHAND,
                      "Window too large.  Cannot allocate enough memory.");
        return FALSE;
    }
    // Set only once the record exists, so a failed creation never publishes the window.
    LocalWindow = hwnd;
    ClearLocalPane();
    return TRUE;
}

void LocalOnDestroy()
{
    // The colour is read out of the text record, so it has to be saved before the record is freed.
    SaveLocalPaneColor();
    FreeTextRecord(&LocalTextRecord);
    LocalWindow = nullptr;
}

void LocalOnSize(HWND hwnd, int width, int height)
{
    if (LocalTextRecord)
        TextPaneOnSize(hwnd, LocalTextRecord, width, height);
}

void LocalOnSetFocus(HWND hwnd)
{
    // Windows has one caret per message queue, so the pane makes it on gaining focus and destroys
    // it on losing focus. A new caret starts hidden; it is placed first and shown last, so it does
    // not appear in the wrong spot.
    CreateCaret(hwnd, nullptr, ChatCharWidth, ChatLineHeight);
    if (LocalTextRecord)
        PlaceTextCaret(hwnd, LocalTextRecord);
    ShowCaret(hwnd);
}

void LocalOnKillFocus(HWND hwnd)
{
    HideCaret(hwnd);
    DestroyCaret();
}

void LocalOnPaint(HWND hwnd)
{
    if (LocalTextRecord) {
        TextPaneOnPaint(hwnd, LocalTextRecord);
        return;
    }
    // Even with nothing to draw, the BeginPaint and EndPaint pair validates the update region.
    // Without it Windows would keep sending WM_PAINT.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

// A macro types its text as character messages sent to the pane; while it
// does, the pane's user data counts it, so that characters already waiting
// in the queue are left for after it.
void PlayMacroKey(HWND hwnd, int index)
{
    // The old count is kept and put back afterwards, so nested macros unwind in order: 0, 1, 2,
    // then 1 and 0 again.
    LONG_PTR playing = GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, playing + 1);
    PlayFeatureMacro(hwnd, index, 1);
    // The characters a macro sends can lead to the window being destroyed, so the handle is tested
    // before it is used again.
    if (IsWindow(hwnd))
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, playing);
}

void LocalOnKeyDown(HWND hwnd, WPARAM key)
{
    TextRecord *t = LocalTextRecord;
    if (!t)
        return;
    switch (key) {
    // Page Up and Page Down jump to the very top and bottom instead of moving by one page.
    case VK_PRIOR: ScrollTextPaneTo(hwnd, t, 0); break;
    case VK_NEXT: ScrollTextPaneTo(hwnd, t, t->vScrollMax); break;
    case VK_UP: TextPaneOnVScroll(hwnd, t, SB_LINEUP); break;
    case VK_DOWN: TextPaneOnVScroll(hwnd, t, SB_LINEDOWN); break;
    default:
        // F10 without Alt does not come through here but through LocalOnSysKeyDown.
        if (key >= VK_F1 && key < VK_F1 + kMacroCount)
            PlayMacroKey(hwnd, (int)(key - VK_F1));
        break;
    }
    // A macro may have closed the pane's record underneath us.
    if (LocalTextRecord)
        PlaceTextCaret(hwnd, LocalTextRecord);
}

// The system reports F10 as a system key; with Alt it is the menu's.
void LocalOnSysKeyDown(HWND hwnd, WPARAM key, LPARAM flags)
{
    if (key == VK_F10 && !(flags & kAltDown))
        PlayMacroKey(hwnd, kF10Macro);
}

void LocalOnVScroll(HWND hwnd, int request)
{
    if (LocalTextRecord)
        TextPaneOnVScroll(hwnd, LocalTextRecord, request);
}

LRESULT LocalOnGetText(HWND hwnd, WPARAM capacity, LPARAM buffer)
{
    return LocalTextRecord ? TextPaneGetText(LocalTextRecord, capacity, buffer)
                           : DefWindowProcA(hwnd, WM_GETTEXT, capacity, buffer);
}

LRESULT LocalOnGetTextLength(HWND hwnd)
{
    return LocalTextRecord ? TextPaneGetTextLength(LocalTextRecord) : DefWindowProcA(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

} // namespace

void SaveLocalPaneColor()
{
    // Without a record nothing is written and the stored colour stays as it was.
    if (LocalTextRecord)
        WriteSettingNumber(Settings->IniPath, kLastColorsKey, LocalTextRecord->colour);
}

LRESULT CALLBACK LocalWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Returning -1 from WM_CREATE makes Windows destroy the window and the create call return
    // null.
    case WM_CREATE: return LocalOnCreate(hwnd) ? 0 : -1;
    case WM_DESTROY: LocalOnDestroy(); return 0;
    case WM_SIZE: LocalOnSize(hwnd, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: LocalOnSetFocus(hwnd); return 0;
    case WM_KILLFOCUS: LocalOnKillFocus(hwnd); return 0;
    case WM_PAINT: LocalOnPaint(hwnd); return 0;
    // A nonzero result tells Windows the background is dealt with, which leaves all drawing to
    // WM_PAINT and avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: LocalOnKeyDown(hwnd, wParam); return 0;
    // Breaks out instead of returning, so DefWindowProcA still sees system keys and combinations
    // such as Alt+F4 keep working.
    case WM_SYSKEYDOWN: LocalOnSysKeyDown(hwnd, wParam, lParam); break;
    // The low word of lParam is the repeat count: a held key may arrive as one message standing
    // for several characters.
    case WM_CHAR: LocalOnChar(hwnd, (uint8_t)wParam, LOWORD(lParam)); return 0;
    case WM_VSCROLL: LocalOnVScroll(hwnd, LOWORD(wParam)); return 0;
    case WM_GETTEXT: return LocalOnGetText(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH: return LocalOnGetTextLength(hwnd);
    case WM_KEYUP:
    case WM_COMMAND:
    case WM_TIMER: return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
