// Text panes on screen, and the peer pane "MirvakRmtTxt".
#include "chat/text_pane.h"

#include <shellapi.h>

#include "base/core/colors.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "chat/chat_res.h"
#include "chat/connection.h"
#include "chat/connection_state.h"
#include "chat/transport.h"

namespace {

// This is both the size of the block allocated for a dropped path and the limit given to
// DragQueryFileA, so the two must change together.
const UINT kPathBlockSize = 260;
// The longest run drawn with one call; longer runs are drawn in pieces.
const UINT kRunPiece = 256;

// The cell size: the chat font's measures, never 0.
uint32_t CellWidth()
{
    // ColumnsForWidth divides by this value, so a measure of 0 must not get through; a negative
    // one would turn into a huge width when cast to unsigned.
    return ChatCharWidth > 0 ? (uint32_t)ChatCharWidth : 1;
}

uint32_t CellHeight()
{
    return ChatLineHeight > 0 ? (uint32_t)ChatLineHeight : 1;
}

// What the grid of one pane asks of its window while a byte is drawn.  A
// run of bytes is drawn as a batch: what the bytes change is only noted,
// and the window is invalidated and scrolled once when the run is through,
// so a pasted page costs one repaint rather than one a character.
struct PaneContext {
    HWND pane;
    TextRecord *t;
    PaneSpeechFeed feed;
    void *feedContext;
    // Chooses between acting on the window at once and only noting the change for EndPaneBatch.
    bool batch;
    bool dirtyAll;
    bool scrolled;
    // The changed cells, [firstRow, endRow) x [firstColumn, endColumn);
    // none while endRow is 0.
    uint32_t firstRow, endRow, firstColumn, endColumn;
};

// Turns a block of cells into client pixels. The sum is done in signed 64 bits because a row above
// the scroll position has a negative top: with 16-pixel lines scrolled by 40, row 2 spans -8 to 8.
void InvalidateCells(HWND pane, const TextRecord *t, uint32_t firstRow, uint32_t endRow, uint32_t first,
                     uint32_t end)
{
    int top = (int)((int64_t)firstRow * CellHeight() - t->vScrollPos);
    int bottom = (int)((int64_t)endRow * CellHeight() - t->vScrollPos);
    RECT r = {(int)(first * CellWidth()), top, (int)(end * CellWidth()), bottom};
    // No erase is asked for, since DrawTextPane fills the background of each cell it draws;
    // erasing first would only make the text flicker.
    InvalidateRect(pane, &r, FALSE);
}

// In a batch the changes grow into one bounding rectangle. Row 3, columns 10 to 12, followed by
// row 5, columns 0 to 4, becomes rows 3 to 6 by columns 0 to 12 (ends excluded), which repaints
// some unchanged cells but needs a single call.
void PaneInvalidateCells(void *context, uint32_t row, uint32_t first, uint32_t end)
{
    PaneContext *c = (PaneContext *)context;
    if (!c->batch) {
        InvalidateCells(c->pane, c->t, row, row + 1, first, end);
        return;
    }
    if (c->dirtyAll)
        return;
    // A noted change sets endRow to at least 1, even for row 0, so 0 can stand for an empty
    // rectangle.
    if (c->endRow == 0) {
        c->firstRow = row;
        c->endRow = row + 1;
        c->firstColumn = first;
        c->endColumn = end;
        return;
    }
    if (row < c->firstRow)
        c->firstRow = row;
    if (row + 1 > c->endRow)
        c->endRow = row + 1;
    if (first < c->firstColumn)
        c->firstColumn = first;
    if (end > c->endColumn)
        c->endColumn = end;
}

void PaneInvalidateAll(void *context)
{
    PaneContext *c = (PaneContext *)context;
    if (c->batch)
        c->dirtyAll = true;
    else
        InvalidateRect(c->pane, nullptr, FALSE);
}

// Outside a batch the pixels are moved at once. In a batch only the position changes, so any
// number of line feeds in one run costs one scroll bar update and one repaint.
void PaneScrollTo(void *context, uint32_t pos)
{
    PaneContext *c = (PaneContext *)context;
    if (!c->batch) {
        ScrollTextPaneTo(c->pane, c->t, pos);
        return;
    }
    if (pos > c->t->vScrollMax)
        pos = c->t->vScrollMax;
    if (pos == c->t->vScrollPos)
        return;
    c->t->vScrollPos = pos;
    c->scrolled = true;
    // Nothing has been moved on the screen, so what the window shows belongs to the old position
    // and all of it must be repainted. It also retires the noted rectangle, whose rows may now lie
    // elsewhere in the window.
    c->dirtyAll = true;
}

PaneContext MakePaneContext(HWND pane, TextRecord *t, PaneSpeechFeed feed = nullptr, void *feedContext = nullptr,
                            bool batch = false)
{
    // Zeroing matters here: the batch fields must start with nothing dirty, nothing scrolled and
    // an endRow of 0.
    PaneContext c = {};
    c.pane = pane;
    c.t = t;
    c.feed = feed;
    c.feedContext = feedContext;
    c.batch = batch;
    return c;
}

// The end of a batch: the scroll bar, the one invalidation and the caret.
void EndPaneBatch(PaneContext *c)
{
    if (c->scrolled)
        SetScrollPos(c->pane, SB_VERT, (int)c->t->vScrollPos, TRUE);
    // The rectangle is used only when dirtyAll is unset, which also means PaneScrollTo has not
    // moved the position during the batch, so the noted rows still convert to the right pixels.
    if (c->dirtyAll)
        InvalidateRect(c->pane, nullptr, FALSE);
    else if (c->endRow > c->firstRow)
        InvalidateCells(c->pane, c->t, c->firstRow, c->endRow, c->firstColumn, c->endColumn);
    if (c->scrolled)
        PlaceTextCaret(c->pane, c->t);
}

void PaneSpeech(void *context, int byte)
{
    PaneContext *c = (PaneContext *)context;
    if (c->feed)
        c->feed(c->feedContext, byte);
}

// The view keeps a pointer to the context, not a copy, so the context must outlive it. The callers
// hold both as locals of the same function for that reason.
TextView PaneView(PaneContext *c)
{
    TextView v = {};
    v.context = c;
    v.lineHeight = CellHeight();
    v.paintCells = PaneInvalidateCells;
    v.paintAll = PaneInvalidateAll;
    v.scrollTo = PaneScrollTo;
    v.speech = PaneSpeech;
    return v;
}

void UpdateScrollBar(HWND pane, const TextRecord *t)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    // The bar stays even when there is nothing to scroll: a bar that came
    // and went would change the client width and start another layout.
    si.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range ends at the largest scroll position, not at the height of the text, and the page
    // size is not among the values set.
    si.nMax = (int)t->vScrollMax;
    si.nPos = (int)t->vScrollPos;
    SetScrollInfo(pane, SB_VERT, &si, TRUE);
}

// The vertical scroll values after a change of client height or rows: the
// position stays within the new maximum.
void RefreshScrollRange(HWND pane, TextRecord *t)
{
    t->hScrollMax = 0;
    t->xOffset = 0;
    // The new maximum must be stored before the position is checked, because ScrollTextPaneTo
    // limits its target to vScrollMax.
    t->vScrollMax = TextScrollMaximum(t, CellHeight());
    if (t->vScrollPos > t->vScrollMax)
        ScrollTextPaneTo(pane, t, t->vScrollMax);
    UpdateScrollBar(pane, t);
}

// A partly visible column at the right edge does not count: 645 pixels at 8 per cell give 80
// columns. A width below one cell still gives 1, so the rest of the code can divide by the columns
// or subtract 1 from them.
uint32_t ColumnsForWidth(uint32_t width)
{
    uint32_t columns = width / CellWidth();
    return columns ? columns : 1;
}

BOOL MainWindowMinimised(HWND pane)
{
    // A child pane is not iconic itself when its top-level window is minimised, so the root window
    // is asked.
    HWND top = GetAncestor(pane, GA_ROOT);
    return top && IsIconic(top);
}

COLORREF TableColor(int index)
{
    // The mask keeps any index within the 16 entries used, so 17 reads entry 1.
    const ColorRgb &c = ColorTable[index & 15];
    return RGB(c.red, c.green, c.blue);
}

// All three buffers of a pane, or none of them.
BOOL AllocTextBuffers(uint32_t size, uint8_t **grid, uint8_t **colours, uint8_t **history)
{
    *grid = (uint8_t *)AllocGlobalMem(size);
    *colours = (uint8_t *)AllocGlobalMem(size);
    *history = (uint8_t *)AllocGlobalMem(size);
    if (*grid && *colours && *history)
        return TRUE;
    FreeGlobalMem(grid);
    FreeGlobalMem(colours);
    FreeGlobalMem(history);
    return FALSE;
}

// ---- the peer pane ----------------------------------------------------------

ConnectionRecord *PaneRecord(HWND pane)
{
    // Gives null until WM_CREATE has stored the pointer. Windows sends a new window some messages
    // before that one, so the handlers below have to cope with a pane that has no record yet.
    return (ConnectionRecord *)GetWindowLongPtrA(pane, WND_LONG_OFFSET(0));
}

TextRecord *PaneText(HWND pane)
{
    ConnectionRecord *r = PaneRecord(pane);
    return r ? (TextRecord *)r->text : nullptr;
}

ConnectionRecord *ChatWindowRecord(HWND window)
{
    return window ? (ConnectionRecord *)GetWindowLongPtrA(window, WND_LONG_OFFSET(0)) : nullptr;
}

BOOL RmtTxtOnCreate(HWND hwnd, const CREATESTRUCTA *create)
{
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)create->lpCreateParams);
    return TRUE;
}

void RmtTxtOnSize(HWND hwnd, int width, int height)
{
    if (TextRecord *t = PaneText(hwnd))
        TextPaneOnSize(hwnd, t, width, height);
}

void RmtTxtOnPaint(HWND hwnd)
{
    TextRecord *t = PaneText(hwnd);
    if (t) {
        TextPaneOnPaint(hwnd, t);
    } else {
        // Even with nothing to draw, BeginPaint and EndPaint must run: they validate the update
        // region, and without them Windows would keep sending WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
    }
}

void RmtTxtOnVScroll(HWND hwnd, int request)
{
    if (TextRecord *t = PaneText(hwnd))
        TextPaneOnVScroll(hwnd, t, request);
}

// The first dropped file goes to this pane's peer; whoever sends files
// owns the path block from here on.
void RmtTxtOnDropFiles(HWND hwnd, HDROP drop)
{
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        char *path = (char *)AllocGlobalMem(kPathBlockSize);
        if (!path) {
            ReportMessage(hwnd, REPORT_BOX, MB_OK | MB_ICONSTOP, LoadResString(IDS_DROP_NO_MEMORY));
        } else {
            DragQueryFileA(drop, 0, path, kPathBlockSize);
            path[kPathBlockSize - 1] = 0;
            // The block must not be used or freed here after this call. When no registered feature
            // takes dropped files, SendDroppedFile frees it itself.
            SendDroppedFile(hwnd, path);
        }
    }
    // Releases the drop on every path, including the one where memory ran out. The path was copied
    // into its own block, so it does not depend on the drop handle.
    DragFinish(drop);
}

LRESULT RmtTxtOnGetText(HWND hwnd, WPARAM capacity, LPARAM buffer)
{
    TextRecord *t = PaneText(hwnd);
    return t ? TextPaneGetText(t, capacity, buffer) : DefWindowProcA(hwnd, WM_GETTEXT, capacity, buffer);
}

LRESULT RmtTxtOnGetTextLength(HWND hwnd)
{
    TextRecord *t = PaneText(hwnd);
    return t ? TextPaneGetTextLength(t) : DefWindowProcA(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

} // namespace

// ---- records --------------------------------------------------------------------

TextRecord *AllocTextRecord(uint32_t size, uint8_t colour)
{
    if (size < TEXT_MIN_SIZE)
        return nullptr;
    TextRecord *t = (TextRecord *)AllocGlobalMem(sizeof(TextRecord));
    uint8_t *grid, *colours, *history;
    // The test stops at a missing record, so no buffers are requested for it. When the buffers
    // fail, AllocTextBuffers has already released its own, and only the record is left to free.
    if (!t || !AllocTextBuffers(size, &grid, &colours, &history)) {
        FreeGlobalMem(&t);
        return nullptr;
    }
    InitTextRecord(t, grid, colours, history, size, colour);
    return t;
}

void FreeTextRecord(TextRecord **record)
{
    TextRecord *t = *record;
    if (!t)
        return;
    // The buffers go before the record, because the record holds the only pointers to them.
    FreeGlobalMem(&t->grid);
    FreeGlobalMem(&t->colours);
    FreeGlobalMem(&t->history);
    FreeGlobalMem(record);
}

BOOL ReplaceTextBuffers(TextRecord *t, uint32_t size)
{
    if (!t || size < TEXT_MIN_SIZE)
        return FALSE;
    uint8_t *grid, *colours, *history;
    // The new buffers are obtained before anything is freed, so a failure leaves the record
    // exactly as it was. For a moment both sets exist.
    if (!AllocTextBuffers(size, &grid, &colours, &history))
        return FALSE;
    uint8_t base = TextBaseColor(t);
    FreeGlobalMem(&t->grid);
    FreeGlobalMem(&t->colours);
    FreeGlobalMem(&t->history);
    t->grid = grid;
    t->colours = colours;
    t->history = history;
    t->size = size;
    // Blank and with its header, so the record is whole even before the
    // caller clears the pane; size, colour and scroll state stay.
    FillMemory(grid, size, ' ');
    FillMemory(colours, size, base);
    RestartTextHistory(t, base);
    if (t->colour != base)
        AppendColorCode(t);
    t->cursorRow = 0;
    t->cursorColumn = 0;
    // A row starts at row * columns in the grid, so with more columns than bytes not even one
    // whole row would fit.
    if (t->columns > size)
        t->columns = size;
    return TRUE;
}

// ---- shared pane operations ----------------------------------------------------------

void TextPaneOnChar(HWND pane, TextRecord *t, uint8_t byte, int repeat, PaneSpeechFeed feed, void *feedContext)
{
    if (!t || repeat <= 0)
        return;
    PaneContext c = MakePaneContext(pane, t, feed, feedContext);
    TextView v = PaneView(&c);
    TextOnChar(t, &v, byte, (uint32_t)repeat);
}

void TextPaneOnText(HWND pane, TextRecord *t, const uint8_t *bytes, size_t count, PaneSpeechFeed feed,
                    void *feedContext)
{
    if (!t || !bytes || count == 0)
        return;
    // The final true selects batch mode, in which the callbacks only take notes; without
    // EndPaneBatch below, none of the run would be repainted.
    PaneContext c = MakePaneContext(pane, t, feed, feedContext, true);
    TextView v = PaneView(&c);
    TextOnRun(t, &v, bytes, count);
    EndPaneBatch(&c);
}

void ClearTextPane(HWND pane, TextRecord *t, uint8_t colour)
{
    PaneContext c = MakePaneContext(pane, t);
    TextView v = PaneView(&c);
    // The restart comes before the colour mark, which would otherwise go into the old history and
    // be lost with it.
    RestartTextHistory(t, colour);
    // A replay starts in the base colour: text that follows in another
    // colour needs its mark.
    if (t->colour != colour)
        AppendColorCode(t);
    BlankTextGrid(t, &v, colour);
    PlaceTextCaret(pane, t);
}

void ScrollTextPaneTo(HWND pane, TextRecord *t, uint32_t pos)
{
    if (pos > t->vScrollMax)
        pos = t->vScrollMax;
    // Nothing happens when the position is unchanged, not even a caret update. Callers that have
    // moved the cursor or changed the layout therefore call PlaceTextCaret themselves.
    if (pos == t->vScrollPos)
        return;
    // A positive distance moves the contents down: going from position 100 to 60 gives 40. The
    // 64-bit step keeps the unsigned values from wrapping when scrolling the other way.
    int delta = (int)((int64_t)t->vScrollPos - pos);
    t->vScrollPos = pos;
    // Cells already waiting to be painted would be painted at their old
    // place after the contents moved: then the whole pane is painted.
    RECT pending;
    if (GetUpdateRect(pane, &pending, FALSE))
        InvalidateRect(pane, nullptr, FALSE);
    else
        ScrollWindowEx(pane, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    SetScrollPos(pane, SB_VERT, (int)pos, TRUE);
    PlaceTextCaret(pane, t);
}

void ScrollCaretIntoView(HWND pane, TextRecord *t)
{
    ScrollTextPaneTo(pane, t, TextCaretScrollPosition(t, CellHeight()));
}

void PlaceTextCaret(HWND pane, const TextRecord *t)
{
    // The caret is shared by the windows of a thread, so placing it without the focus would move
    // the caret of whichever window is being typed in.
    if (GetFocus() != pane)
        return;
    // The cursor may stand at or beyond the right edge; the caret is then shown on the last cell,
    // so column 80 of 80 is drawn at column 79.
    uint32_t column = t->cursorColumn < t->columns ? t->cursorColumn : t->columns - 1;
    SetCaretPos((int)(column * CellWidth()), (int)((int64_t)t->cursorRow * CellHeight() - t->vScrollPos));
}

void RebuildTextPane(HWND pane, TextRecord *t)
{
    // The context carries no speech feed, so text replayed from the history is not spoken a second
    // time.
    PaneContext c = MakePaneContext(pane, t);
    TextView v = PaneView(&c);
    ReplayTextHistory(t, &v);
}

// Works from the stored client width, so that must be current. The text is not replayed here: a
// caller that changes the number of columns calls RebuildTextPane afterwards, as TextPaneOnPaint
// does.
void RelayoutTextPane(HWND pane, TextRecord *t)
{
    SetTextColumns(t, ColumnsForWidth(t->clientWidth));
    RefreshScrollRange(pane, t);
    ScrollCaretIntoView(pane, t);
    InvalidateRect(pane, nullptr, TRUE);
    PlaceTextCaret(pane, t);
}

void TextPaneOnSize(HWND pane, TextRecord *t, int width, int height)
{
    // Sizes reported while minimised, or the zero size a pane is created with, are ignored, so the
    // text is not wrapped to a single column and the last real size stays stored.
    if (MainWindowMinimised(pane) || width <= 0 || height <= 0)
        return;
    t->clientWidth = (uint32_t)width;
    t->clientHeight = (uint32_t)height;
    uint32_t columns = ColumnsForWidth(t->clientWidth);
    // The costly replay runs only when the wrapping changes. A new height, or a width going from
    // 640 to 645 pixels with 8-pixel cells, leaves the 80 columns and the grid as they are.
    if (columns != t->columns) {
        SetTextColumns(t, columns);
        RebuildTextPane(pane, t);
    }
    RefreshScrollRange(pane, t);
    ScrollCaretIntoView(pane, t);
    // Erasing is wanted here, unlike for changed cells: the strip beside the last whole column is
    // not covered by any cell, so DrawTextPane would leave old pixels in it.
    InvalidateRect(pane, nullptr, TRUE);
    PlaceTextCaret(pane, t);
}

void TextPaneOnVScroll(HWND pane, TextRecord *t, int request)
{
    // Signed and wider than the stored position, so a step past the top goes below 0 and is caught
    // by the check after the switch: 10 less a 16-pixel line is -6, which becomes 0.
    int64_t pos = t->vScrollPos;
    switch (request) {
    case SB_LINEUP:
        pos -= CellHeight();
        break;
    case SB_LINEDOWN:
        pos += CellHeight();
        break;
    case SB_PAGEUP:
        pos -= t->clientHeight;
        break;
    case SB_PAGEDOWN:
        pos += t->clientHeight;
        break;
    case SB_THUMBPOSITION: {
        // The 32-bit position: the message carries only 16 bits of it.
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        if (!GetScrollInfo(pane, SB_VERT, &si))
            return;
        pos = si.nTrackPos;
        break;
    }
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = t->vScrollMax;
        break;
    default:
        // SB_THUMBTRACK ends here too, so the text stays put while the thumb is dragged and moves
        // when it is released.
        return;
    }
    if (pos < 0)
        pos = 0;
    if (pos > (int64_t)t->vScrollMax)
        pos = t->vScrollMax;
    ScrollTextPaneTo(pane, t, (uint32_t)pos);
}

// Draws only the rows and columns the area touches, each row as runs of equal colour. The plain
// colours replace the stored ones when the matching setting is off; the colour bytes stay in the
// record, so switching the setting needs only a repaint.
void DrawTextPane(HDC dc, const TextRecord *t, const RECT *area, PaneColouring colouring)
{
    const uint32_t cw = CellWidth();
    const uint32_t lh = CellHeight();
    TextCellSpan span = TextPaintSpan(t, area->left, area->top, area->right, area->bottom, cw, lh);
    if (span.firstRow == span.endRow)
        return;
    HGDIOBJ oldFont = SelectObject(dc, ChatFont ? (HGDIOBJ)ChatFont : GetStockObject(SYSTEM_FIXED_FONT));
    SetBkMode(dc, OPAQUE);
    const bool conference = colouring == PANE_COLOURS_CONFERENCE;
    const BOOL remoteColours = (conference ? UseConfColors : UseRemoteColors) != 0;
    const COLORREF plainText = TableColor(TextColorIndex(GetLocalPaneColor()));
    const COLORREF plainBack = GetSysColor(COLOR_WINDOW);
    INT advance[kRunPiece];
    // Every character is given the same advance, which keeps the text on the cell grid whatever
    // widths the font's glyphs have. Caret and invalidation rectangles rely on that.
    for (UINT i = 0; i < kRunPiece; i++)
        advance[i] = (INT)cw;
    for (uint32_t row = span.firstRow; row < span.endRow; row++) {
        const int top = (int)((int64_t)row * lh - t->vScrollPos);
        // Rows lie end to end without separators, so with 80 columns row 2 starts at byte 160. The
        // colours use the same index.
        const uint8_t *cells = t->grid + (size_t)row * t->columns;
        const uint8_t *colours = t->colours + (size_t)row * t->columns;
        uint32_t col = span.firstColumn;
        while (col < span.endColumn) {
            uint32_t end = TextColorRunEnd(t, row, col, span.endColumn);
            // The advance table has kRunPiece entries, so no call may draw more: a run of 600
            // cells goes out as 256, 256 and 88.
            if (end - col > kRunPiece)
                end = col + kRunPiece;
            uint8_t c = colours[col];
            SetTextColor(dc, remoteColours ? TableColor(TextColorIndex(c)) : plainText);
            SetBkColor(dc, remoteColours && !conference ? TableColor(BackColorIndex(c)) : plainBack);
            RECT cellsRect = {(int)(col * cw), top, (int)(end * cw), top + (int)lh};
            // ETO_OPAQUE fills the cell rectangle with the background colour along with the text,
            // which is why changed cells can be invalidated without erasing.
            ExtTextOutA(dc, cellsRect.left, top, ETO_CLIPPED | ETO_OPAQUE, &cellsRect, (const char *)cells + col,
                        end - col, advance);
            col = end;
        }
    }
    // The previous font goes back because the device context belongs to the caller, and a font
    // still selected into one cannot be deleted.
    SelectObject(dc, oldFont);
}

void TextPaneOnPaint(HWND pane, TextRecord *t, PaneColouring colouring)
{
    // A font change alters the columns without a size message.
    if (ColumnsForWidth(t->clientWidth) != t->columns && t->clientWidth) {
        // The new layout is made before BeginPaint, so the areas it invalidates join the update
        // region of this paint instead of causing another one.
        RelayoutTextPane(pane, t);
        RebuildTextPane(pane, t);
        // The replay wraps the text anew and can leave the cursor in a different row from the one
        // RelayoutTextPane scrolled to.
        ScrollCaretIntoView(pane, t);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pane, &ps);
    RECT screen = ps.rcPaint, desktop, visible;
    MapWindowPoints(pane, HWND_DESKTOP, (POINT *)&screen, 2);
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (dc && !(t->flags & TEXT_REPLAYING) && IntersectRect(&visible, &screen, &desktop))
        DrawTextPane(dc, t, &ps.rcPaint, colouring);
    EndPaint(pane, &ps);
}

LRESULT TextPaneGetText(const TextRecord *t, WPARAM capacity, LPARAM buffer)
{
    if (!buffer || capacity == 0)
        return 0;
    size_t length = TextPaneContent(t, (char *)buffer, capacity);
    // WM_GETTEXT reports the characters copied without the terminator. For a text of 25 characters
    // and a capacity of 10 that is 9; a text of 5 gives 5.
    return (LRESULT)(length < capacity ? length : capacity - 1);
}

LRESULT TextPaneGetTextLength(const TextRecord *t)
{
    return (LRESULT)TextPaneContent(t, nullptr, 0);
}

// ---- the peer pane ------------------------------------------------------------------

HWND CreatePeerPane(HWND chatWindow, ConnectionRecord *record)
{
    // The last argument reaches RmtTxtOnCreate as lpCreateParams. The pane has no size yet, so its
    // columns are fitted when it first receives a real one.
    return CreateWindowExA(WS_EX_ACCEPTFILES, "MirvakRmtTxt", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0,
                           0, 0, 0, chatWindow, (HMENU)(INT_PTR)ID_PEER_PANE, AppInstance, record);
}

void RemoteOnChar(HWND window, uint8_t byte, int repeat, PaneSpeechFeed feed)
{
    ConnectionRecord *r = ChatWindowRecord(window);
    if (!r || !r->text)
        return;
    // The record itself is the feed's context, so a feed passed in here must expect a
    // ConnectionRecord.
    TextPaneOnChar(r->pane, (TextRecord *)r->text, byte, repeat, feed, r);
}

void RemoteOnText(HWND window, const uint8_t *bytes, size_t count, PaneSpeechFeed feed)
{
    ConnectionRecord *r = ChatWindowRecord(window);
    if (!r || !r->text)
        return;
    TextPaneOnText(r->pane, (TextRecord *)r->text, bytes, count, feed, r);
}

void SetPeerPaneColor(HWND window, uint8_t colour)
{
    ConnectionRecord *r = ChatWindowRecord(window);
    if (!r || !r->text)
        return;
    TextRecord *t = (TextRecord *)r->text;
    // AppendColorCode receives only the record, so the new colour has to be in it before the mark
    // is written.
    t->colour = colour;
    // Bit 2 of the flags records that this connection's first colour has been applied; it is set
    // at the end of the first call.
    if (r->flags & 2) {
        AppendColorCode(t);
        return;
    }
    // The peer's first colour is the colour its text has had all along:
    // it becomes the base colour of the history, which keeps whatever
    // arrived before it, so a later re-layout still shows that text.
    SetHistoryBaseColor(t, colour);
    // Only the colour bytes are overwritten. The characters in the grid stay, so the text already
    // shown changes colour without a replay.
    FillMemory(t->colours, t->size, colour);
    r->flags |= 2;
    InvalidateRect(r->pane, nullptr, FALSE);
}

LRESULT CALLBACK RmtTxtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Returning -1 from WM_CREATE makes Windows destroy the window, and CreateWindowExA then
        // returns null.
        return RmtTxtOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_SIZE:
        RmtTxtOnSize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        RmtTxtOnPaint(hwnd);
        return 0;
    case WM_VSCROLL:
        RmtTxtOnVScroll(hwnd, LOWORD(wParam));
        return 0;
    case WM_DROPFILES:
        RmtTxtOnDropFiles(hwnd, (HDROP)wParam);
        return 0;
    case WM_GETTEXT:
        return RmtTxtOnGetText(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return RmtTxtOnGetTextLength(hwnd);
    }
    // The background erase requested by the size handling also ends here, since the switch has no
    // case for WM_ERASEBKGND.
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
