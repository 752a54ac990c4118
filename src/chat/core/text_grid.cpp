// The character grid of a text pane: control bytes, wrapping, scrolling,
// replay and re-layout.
#include "chat/core/text_record.h"

#include <cstring>

namespace {

const uint8_t kSpace = ' ';
const uint32_t kTabStop = 8;

bool Quiet(const TextRecord *t)
{
    return (t->flags & TEXT_REPLAYING) != 0;
}

void PaintCells(const TextRecord *t, const TextView *v, uint32_t row, uint32_t first, uint32_t end)
{
    if (v && v->paintCells && !Quiet(t) && first < end)
        v->paintCells(v->context, row, first, end);
}

void PaintAll(const TextRecord *t, const TextView *v)
{
    if (v && v->paintAll && !Quiet(t))
        v->paintAll(v->context);
}

// The speech feed hears only what a peer really sent, never a replay or a
// TAB's spaces.
void Speak(const TextRecord *t, const TextView *v, int byte)
{
    if (v && v->speech && t->flags == 0)
        v->speech(v->context, byte);
}

// A replay leaves the view alone; the caret is brought into view once it
// has finished.
void ScrollView(TextRecord *t, const TextView *v, uint32_t pos)
{
    if (Quiet(t))
        return;
    if (v && v->scrollTo)
        v->scrollTo(v->context, pos);
    else
        t->vScrollPos = pos;
}

uint32_t LineHeight(const TextView *v)
{
    return v ? v->lineHeight : 0;
}

// Every writer relies on row < rows and column <= columns; a record whose
// columns or size changed behind its back is brought back inside.
bool KeepCursorInGrid(TextRecord *t)
{
    if (!t->grid || !t->colours || t->size == 0)
        return false;
    if (t->columns == 0)
        t->columns = 1;
    if (t->columns > t->size)
        t->columns = t->size;
    uint32_t rows = TextRows(t);
    if (t->cursorRow >= rows)
        t->cursorRow = rows - 1;
    if (t->cursorColumn > t->columns)
        t->cursorColumn = t->columns;
    return true;
}

void BlankCells(TextRecord *t, size_t at, size_t n, uint8_t colour)
{
    std::memset(t->grid + at, kSpace, n);
    std::memset(t->colours + at, colour, n);
}

void NewLine(TextRecord *t, const TextView *v)
{
    const uint32_t cols = t->columns;
    const uint32_t rows = TextRows(t);
    if (t->cursorRow + 1 < rows) {
        t->cursorRow++;
    } else {
        t->cursorRow = rows - 1;
        size_t moved = size_t(rows - 1) * cols;
        std::memmove(t->grid, t->grid + cols, moved);
        std::memmove(t->colours, t->colours + cols, moved);
        BlankCells(t, moved, cols, TextBaseColor(t));
        PaintAll(t, v);
    }
    uint32_t lh = LineHeight(v);
    if (lh) {
        uint64_t rowBottom = uint64_t(t->cursorRow + 1) * lh;
        if (rowBottom >= uint64_t(t->vScrollPos) + t->clientHeight) {
            uint64_t pos = uint64_t(t->vScrollPos) + lh;
            if (pos > t->vScrollMax)
                pos = t->vScrollMax;
            if (pos != t->vScrollPos)
                ScrollView(t, v, uint32_t(pos));
        }
    }
    Speak(t, v, TEXT_CR);
    Speak(t, v, TEXT_LF);
}

void DeleteAtCursor(TextRecord *t, const TextView *v)
{
    const uint32_t cols = t->columns;
    const uint32_t col = t->cursorColumn;
    // Past the row's end there is no character at the cursor to delete.
    if (col >= cols)
        return;
    size_t row = size_t(t->cursorRow) * cols;
    std::memmove(t->grid + row + col, t->grid + row + col + 1, cols - col - 1);
    std::memmove(t->colours + row + col, t->colours + row + col + 1, cols - col - 1);
    BlankCells(t, row + cols - 1, 1, TextBaseColor(t));
    PaintCells(t, v, t->cursorRow, col, cols);
}

void PutCharacter(TextRecord *t, const TextView *v, uint8_t byte)
{
    const uint32_t cols = t->columns;
    if (t->cursorColumn >= cols) {
        uint8_t last = t->grid[size_t(t->cursorRow) * cols + cols - 1];
        if (byte != kSpace && last != kSpace) {
            WrapLastWord(t, v);
        } else {
            t->cursorColumn = 0;
            NewLine(t, v);
        }
    }
    size_t at = size_t(t->cursorRow) * cols + t->cursorColumn;
    t->grid[at] = byte;
    t->colours[at] = t->colour;
    PaintCells(t, v, t->cursorRow, t->cursorColumn, t->cursorColumn + 1);
    t->cursorColumn++;
    Speak(t, v, byte);
}

void DrawByte(TextRecord *t, const TextView *v, uint8_t byte)
{
    if ((t->flags & TEXT_PLAIN_CONTROLS) && (byte == TEXT_BS || byte == TEXT_DEL || byte == TEXT_ESC)) {
        PutCharacter(t, v, byte);
        return;
    }
    switch (byte) {
    case TEXT_BS:
        if (t->cursorColumn == 0)
            return;
        t->cursorColumn--;
        Speak(t, v, TEXT_SPEECH_UNFEED);
        DeleteAtCursor(t, v);
        return;
    case TEXT_DEL:
        DeleteAtCursor(t, v);
        return;
    case TEXT_TAB: {
        uint32_t saved = t->flags & TEXT_EXPANDING_TAB;
        t->flags |= TEXT_EXPANDING_TAB;
        // The row's end also stops a TAB: a pane narrower than one tab
        // stop would otherwise never reach one.
        do
            PutCharacter(t, v, kSpace);
        while (t->cursorColumn % kTabStop != 0 && t->cursorColumn < t->columns);
        t->flags = (t->flags & ~TEXT_EXPANDING_TAB) | saved;
        return;
    }
    case TEXT_CR:
        t->cursorColumn = 0;
        NewLine(t, v);
        return;
    case TEXT_LF:
        NewLine(t, v);
        return;
    case TEXT_ESC:
        // The sentence in progress is spoken before its text disappears.
        Speak(t, v, '.');
        SetHistoryBaseColor(t, t->colour);
        BlankTextGrid(t, v, t->colour);
        return;
    default:
        PutCharacter(t, v, byte);
        return;
    }
}

} // namespace

void BlankTextGrid(TextRecord *t, const TextView *v, uint8_t colour)
{
    if (!KeepCursorInGrid(t))
        return;
    BlankCells(t, 0, t->size, colour);
    t->cursorColumn = 0;
    t->cursorRow = 0;
    ScrollView(t, v, 0);
    PaintAll(t, v);
}

void TextOnChar(TextRecord *t, const TextView *v, uint8_t byte, uint32_t repeat)
{
    if (!KeepCursorInGrid(t))
        return;
    for (uint32_t i = 0; i < repeat; i++) {
        if ((t->flags & (TEXT_REPLAYING | TEXT_EXPANDING_TAB)) == 0)
            AppendTextHistory(t, byte);
        DrawByte(t, v, byte);
    }
}

void TextOnRun(TextRecord *t, const TextView *v, const uint8_t *bytes, size_t count)
{
    if (!bytes || !KeepCursorInGrid(t))
        return;
    // Drawing never reads the history but for its header, which appending
    // leaves alone: the whole run can go in first.
    if ((t->flags & (TEXT_REPLAYING | TEXT_EXPANDING_TAB)) == 0)
        AppendTextHistoryRun(t, bytes, count);
    for (size_t i = 0; i < count; i++)
        DrawByte(t, v, bytes[i]);
}

void WrapLastWord(TextRecord *t, const TextView *v)
{
    if (!KeepCursorInGrid(t))
        return;
    const uint32_t cols = t->columns;
    t->cursorColumn = 0;
    NewLine(t, v);
    // With a single row the full row has just scrolled away.
    if (t->cursorRow == 0)
        return;
    size_t above = size_t(t->cursorRow - 1) * cols;
    uint32_t space = cols;
    while (space > 0 && t->grid[above + space - 1] != kSpace)
        space--;
    if (space == 0)
        return; // one long word: broken where the row is full
    uint32_t n = cols - space;
    size_t here = size_t(t->cursorRow) * cols;
    std::memmove(t->grid + here, t->grid + above + space, n);
    std::memmove(t->colours + here, t->colours + above + space, n);
    BlankCells(t, above + space, n, TextBaseColor(t));
    t->cursorColumn = n;
    PaintAll(t, v);
}

void ReplayTextHistory(TextRecord *t, const TextView *v)
{
    if (!KeepCursorInGrid(t))
        return;
    BlankCells(t, 0, t->size, TextBaseColor(t));
    t->cursorColumn = 0;
    t->cursorRow = 0;
    uint32_t saved = t->flags;
    t->flags |= TEXT_REPLAYING;
    uint32_t pos = 0;
    uint32_t used = t->history ? (t->used < t->size ? t->used : t->size) : 0;
    while (pos < used) {
        TextUnit u = ReadTextUnit(t->history, used, pos);
        if (u.kind == TEXT_UNIT_MARK)
            t->colour = u.value;
        else if (u.kind == TEXT_UNIT_CHAR)
            DrawByte(t, v, u.value);
        pos += u.length;
    }
    t->flags = saved & ~TEXT_REPLAYING;
    PaintAll(t, v);
}

void SetTextColumns(TextRecord *t, uint32_t columns)
{
    if (!KeepCursorInGrid(t))
        return;
    uint64_t linear = uint64_t(t->cursorRow) * t->columns + t->cursorColumn;
    if (columns < 1)
        columns = 1;
    if (columns > t->size)
        columns = t->size;
    t->columns = columns;
    uint32_t rows = TextRows(t);
    if (linear / columns >= rows) {
        // The grid got smaller than the text before the cursor: the cursor
        // waits at the end of the last row.
        t->cursorRow = rows - 1;
        t->cursorColumn = columns;
    } else {
        t->cursorRow = uint32_t(linear / columns);
        t->cursorColumn = uint32_t(linear % columns);
    }
}

uint32_t TextScrollMaximum(const TextRecord *t, uint32_t lineHeight)
{
    uint64_t height = uint64_t(TextRows(t)) * lineHeight;
    if (height <= t->clientHeight)
        return 0;
    height -= t->clientHeight;
    return height > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(height);
}

uint32_t TextCaretScrollPosition(const TextRecord *t, uint32_t lineHeight)
{
    uint64_t top = uint64_t(t->cursorRow) * lineHeight;
    uint64_t bottom = top + lineHeight;
    uint64_t pos = t->vScrollPos;
    if (top < pos)
        pos = top;
    else if (bottom >= pos + t->clientHeight)
        pos = bottom > t->clientHeight ? bottom - t->clientHeight : 0;
    if (pos > t->vScrollMax)
        pos = t->vScrollMax;
    return uint32_t(pos);
}

TextCellSpan TextPaintSpan(const TextRecord *t, int left, int top, int right, int bottom, uint32_t charWidth,
                           uint32_t lineHeight)
{
    TextCellSpan s{0, 0, 0, 0};
    if (charWidth == 0 || lineHeight == 0 || t->columns == 0 || right <= left || bottom <= top)
        return s;
    auto clampDiv = [](int64_t pixels, uint32_t cell, bool up, uint32_t limit) {
        if (pixels <= 0)
            return uint32_t(0);
        int64_t n = up ? (pixels + cell - 1) / cell : pixels / cell;
        return n > int64_t(limit) ? limit : uint32_t(n);
    };
    const uint32_t rows = TextRows(t);
    s.firstRow = clampDiv(int64_t(top) + t->vScrollPos, lineHeight, false, rows);
    s.endRow = clampDiv(int64_t(bottom) + t->vScrollPos, lineHeight, true, rows);
    s.firstColumn = clampDiv(left, charWidth, false, t->columns);
    s.endColumn = clampDiv(right, charWidth, true, t->columns);
    if (s.firstRow >= s.endRow || s.firstColumn >= s.endColumn)
        s = TextCellSpan{0, 0, 0, 0};
    return s;
}

uint32_t TextColorRunEnd(const TextRecord *t, uint32_t row, uint32_t first, uint32_t end)
{
    if (end > t->columns)
        end = t->columns;
    if (first >= end || row >= TextRows(t))
        return first;
    const uint8_t *c = t->colours + size_t(row) * t->columns;
    uint32_t e = first + 1;
    while (e < end && c[e] == c[first])
        e++;
    return e;
}

size_t TextPaneContent(const TextRecord *t, char *dst, size_t cap)
{
    if (dst && cap)
        dst[0] = 0;
    if (!t->grid || t->columns == 0 || t->columns > t->size)
        return 0;
    const uint32_t cols = t->columns;
    const uint32_t rows = TextRows(t);
    uint32_t last = t->cursorRow < rows ? t->cursorRow : rows - 1;
    for (uint32_t r = rows; r-- > last + 1;) {
        const uint8_t *row = t->grid + size_t(r) * cols;
        bool blank = true;
        for (uint32_t c = 0; c < cols && blank; c++)
            blank = row[c] == kSpace || row[c] == 0;
        if (!blank) {
            last = r;
            break;
        }
    }
    size_t length = 0;
    auto put = [&](char ch) {
        if (dst && length + 1 < cap)
            dst[length] = ch;
        length++;
    };
    for (uint32_t r = 0; r <= last; r++) {
        const uint8_t *row = t->grid + size_t(r) * cols;
        uint32_t n = cols;
        while (n > 0 && (row[n - 1] == kSpace || row[n - 1] == 0))
            n--;
        for (uint32_t c = 0; c < n; c++)
            put(row[c] ? char(row[c]) : ' ');
        if (r < last) {
            put('\r');
            put('\n');
        }
    }
    if (dst && cap)
        dst[length < cap ? length : cap - 1] = 0;
    return length;
}
