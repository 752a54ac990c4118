// The moderator pane "MirvakConfMod" and the visitors pane "MirvakConfAud"
// of a conference window: text grids over the conference record's
// TextRecords, fed a line at a time.
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/text_pane.h"
#include "chat/typing.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/core/conf_rules.h"

namespace {

// The slot holds null until PaneOnCreate fills it, and again after a failed create or
// PaneOnDestroy, so callers must check the result.
ConferenceRecord *PaneRecord(HWND pane)
{
    return (ConferenceRecord *)GetWindowLongPtrA(pane, WND_LONG_OFFSET(0));
}

bool IsModeratorPane(HWND pane)
{
    return GetDlgCtrlID(pane) == ID_CONF_MODERATOR_PANE;
}

// Gives the text only while its buffers exist: a null grid means they were not set up yet or were
// freed. The message handlers rely on this to skip a pane without text.
TextRecord *PaneText(HWND pane)
{
    ConferenceRecord *record = PaneRecord(pane);
    if (!record)
        return nullptr;
    TextRecord *t = IsModeratorPane(pane) ? &record->moderatorText : &record->visitorsText;
    return t->grid ? t : nullptr;
}

void FreePaneBuffers(TextRecord *t)
{
    FreeGlobalMem(&t->grid);
    FreeGlobalMem(&t->colours);
    FreeGlobalMem(&t->history);
    // Zeroing the whole record leaves grid null, which is what PaneText and EraseConfPane test
    // before they touch the text.
    std::memset(t, 0, sizeof(*t));
}

BOOL PaneOnCreate(HWND hwnd, const CREATESTRUCTA *cs)
{
    ConferenceRecord *record = (ConferenceRecord *)cs->lpCreateParams;
    if (!record)
        return FALSE;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)record);
    // For a child window, hMenu carries the control id, the same value IsModeratorPane reads later
    // through GetDlgCtrlID.
    TextRecord *t = (int)(INT_PTR)cs->hMenu == ID_CONF_MODERATOR_PANE ? &record->moderatorText
                                                                     : &record->visitorsText;
    uint32_t size = RemoteBufferSize;
    uint8_t *grid = (uint8_t *)AllocGlobalMem(size);
    uint8_t *colours = (uint8_t *)AllocGlobalMem(size);
    uint8_t *history = (uint8_t *)AllocGlobalMem(size);
    uint8_t colour = LocalTextRecord ? LocalTextRecord->colour : 0;
    // The pane needs all three buffers, so one failure gives up the others too and leaves the text
    // record zeroed.
    if (!grid || !colours || !history || !InitTextRecord(t, grid, colours, history, size, colour)) {
        FreeGlobalMem(&grid);
        FreeGlobalMem(&colours);
        FreeGlobalMem(&history);
        std::memset(t, 0, sizeof(*t));
        if (record->statusBar)
            ReportMessage(record->statusBar, REPORT_STATUS, 0, "%s", LoadResString(IDS_CONF_PANE_MEMORY));
        // The -1 that WM_CREATE then returns destroys the window. With the slot cleared,
        // PaneOnDestroy finds no record and does not free the buffers a second time.
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        return FALSE;
    }
    t->flags = TEXT_PLAIN_CONTROLS;
    return TRUE;
}

void PaneOnDestroy(HWND hwnd)
{
    // A pane that goes first (an unmoderated host's MINF takes the
    // Moderator pane away, the window closes) frees the lines still posted
    // to it.
    FreePostedBlocks(hwnd, UM_CONFSHOWLINE);
    FreePostedBlocks(hwnd, UM_CONFOWNLINE);
    ConferenceRecord *record = PaneRecord(hwnd);
    if (!record)
        return;
    // The pane owns its text buffers but not the conference record, which stays for the other
    // windows.
    FreePaneBuffers(IsModeratorPane(hwnd) ? &record->moderatorText : &record->visitorsText);
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
}

// The name in front of a line: the conference identity's for the moderator
// (a joined conference names its host there) and for the host's own lines,
// the local user's for a member's own lines.
void LinePrefix(HWND pane, ConferenceRecord *record, char *prefix, size_t cap)
{
    char name[200];
    // PaneOnLine asks for a prefix in the visitors pane only for own lines, so the pane alone
    // tells which name is wanted.
    bool own = !IsModeratorPane(pane);
    if (ConfIsJoined(record->mode)) {
        ConfConnectionRecord *host = ConfHostConnection(record);
        if (own)
            ConfSpeakerName(name, sizeof(name), LocalUser->handle, LocalUser->user, LocalUser->host);
        else if (host)
            ConfSpeakerName(name, sizeof(name), host->handle, host->user, host->host);
        else
            ConfSpeakerName(name, sizeof(name), "", "", "");
    } else {
        ConfSpeakerName(name, sizeof(name), record->confHandle, record->confUser, record->confHost);
    }
    ConfNamePrefix(prefix, cap, name);
}

void DrawPaneText(HWND pane, const char *text)
{
    // Each byte is sent, not posted, so the text is in the grid before the caller frees its block.
    // The cast keeps a byte such as 0xE4 at 228 instead of a sign-extended negative value; the
    // last argument is the repeat count.
    for (const char *p = text; *p; p++)
        SendMessageA(pane, WM_CHAR, (uint8_t)*p, 1);
}

// Takes ownership of block and frees it on each path, also when the pane has no text to draw into.
void PaneOnLine(HWND hwnd, bool own, uint8_t colour, char *block)
{
    ConferenceRecord *record = PaneRecord(hwnd);
    TextRecord *t = PaneText(hwnd);
    if (!block)
        return;
    if (!record || !t) {
        FreeGlobalMem(&block);
        return;
    }
    HWND window = GetParent(hwnd);
    if (own && record->hearAll)
        SpeakConfText(block);
    // AppendColorCode gets nothing but the record, so the line's colour must be stored there
    // first. EraseConfPane later blanks the pane in this colour.
    t->colour = colour;
    AppendColorCode(t);
    if (IsModeratorPane(hwnd) || own) {
        char prefix[16];
        LinePrefix(hwnd, record, prefix, sizeof(prefix));
        // The moderator is always the same person: the pane leaves the
        // name out, the log keeps it.
        if (!IsModeratorPane(hwnd))
            DrawPaneText(hwnd, prefix);
        // The 0 leaves the log line open, so that the text written below with 1 follows the name
        // on the same line.
        WriteConfLog(window, prefix, 0);
    }
    DrawPaneText(hwnd, block);
    SendMessageA(hwnd, WM_CHAR, '\r', 1);
    WriteConfLog(window, block, 1);
    FreeGlobalMem(&block);
}

LRESULT PaneOnNcHitTest(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    LRESULT hit = DefWindowProcA(hwnd, WM_NCHITTEST, wParam, lParam);
    // Reporting the caption as a border keeps the user from dragging the pane out of its place by
    // its title.
    return hit == HTCAPTION ? HTBORDER : hit;
}

LRESULT CALLBACK ConfPaneWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Returning -1 makes the creation of the window fail, so its creator gets no handle.
    case WM_CREATE: return PaneOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_DESTROY: PaneOnDestroy(hwnd); return 0;
    case WM_SIZE:
        if (TextRecord *t = PaneText(hwnd))
            TextPaneOnSize(hwnd, t, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        if (TextRecord *t = PaneText(hwnd)) {
            TextPaneOnPaint(hwnd, t, PANE_COLOURS_CONFERENCE);
        } else {
            // Even with nothing to draw, the update region must be validated, or Windows would
            // keep sending WM_PAINT.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        }
        return 0;
    case WM_CHAR:
        if (TextRecord *t = PaneText(hwnd))
            TextPaneOnChar(hwnd, t, (uint8_t)wParam, (int)(lParam & 0xFFFF), nullptr, nullptr);
        return 0;
    case WM_VSCROLL:
        if (TextRecord *t = PaneText(hwnd))
            TextPaneOnVScroll(hwnd, t, LOWORD(wParam));
        return 0;
    case WM_NCHITTEST: return PaneOnNcHitTest(hwnd, wParam, lParam);
    // The caption is drawn, in this thread, from the window's text; a
    // reader in another thread or process asks for the text the pane shows.
    case WM_GETTEXT:
        if (TextRecord *t = PaneText(hwnd); t && InSendMessage())
            return TextPaneGetText(t, wParam, lParam);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETTEXTLENGTH:
        if (TextRecord *t = PaneText(hwnd); t && InSendMessage())
            return TextPaneGetTextLength(t);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case UM_CONFSHOWLINE: PaneOnLine(hwnd, false, (uint8_t)wParam, (char *)lParam); return 0;
    case UM_CONFOWNLINE: PaneOnLine(hwnd, true, (uint8_t)wParam, (char *)lParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

// The posted copy belongs to the pane's queue until PaneOnLine or FreePostedBlocks frees it. The
// message carries no length, hence the added terminator: "abc" with length 3 takes a block of 4
// bytes.
void PostConfLine(HWND pane, uint8_t colour, const char *text, uint32_t length)
{
    if (!pane)
        return;
    char *block = (char *)AllocGlobalMem((SIZE_T)length + 1);
    if (!block)
        return;
    std::memcpy(block, text, length);
    block[length] = '\0';
    // A post that fails leaves no receiver for the block, so it is freed here.
    if (!PostMessageA(pane, UM_CONFSHOWLINE, colour, (LPARAM)block))
        FreeGlobalMem(&block);
}

// Must run while the window still exists: Windows discards a destroyed window's queued messages
// without freeing what lParam points to.
void FreePostedBlocks(HWND window, UINT msg)
{
    MSG m;
    while (PeekMessageA(&m, window, msg, msg, PM_REMOVE | PM_NOYIELD)) {
        char *block = (char *)m.lParam;
        FreeGlobalMem(&block);
    }
}

void EraseConfPane(HWND pane, TextRecord *t)
{
    // The colour passed is the one the last line left in the record, so erasing does not change
    // it.
    if (pane && t && t->grid)
        ClearTextPane(pane, t, t->colour);
}

// Both window classes share one procedure; the control id, not the class, decides which text a
// pane shows.
LRESULT CALLBACK ConfModWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ConfPaneWndProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ConfAudWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ConfPaneWndProc(hwnd, msg, wParam, lParam);
}
