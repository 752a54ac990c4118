// The history of a text pane: what was shown, in the order it was shown,
// so the pane can be laid out again at another width.
#include "chat/core/text_record.h"

#include <cstring>
#include <vector>

namespace {

bool HasHeader(const TextRecord *t)
{
    const uint8_t *h = t->history;
    return h && t->used >= TEXT_HEADER_SIZE && h[0] == TEXT_ESCAPE && h[1] == TEXT_MARK &&
           h[3] == TEXT_MARK_END;
}

void WriteMark(uint8_t *at, uint8_t colour)
{
    at[0] = TEXT_ESCAPE;
    at[1] = TEXT_MARK;
    at[2] = colour;
    at[3] = TEXT_MARK_END;
}

// Removes n bytes at pos and zeroes the freed tail, so the bytes past used
// are always zero.
void DropHistoryBytes(TextRecord *t, uint32_t pos, uint32_t n)
{
    if (pos >= t->used || n == 0)
        return;
    if (n > t->used - pos)
        n = t->used - pos;
    std::memmove(t->history + pos, t->history + pos + n, t->used - pos - n);
    t->used -= n;
    std::memset(t->history + t->used, 0, n);
}

bool HistoryUsable(const TextRecord *t)
{
    return t->history && t->size >= TEXT_MIN_SIZE && t->used <= t->size;
}

} // namespace

uint32_t TextRows(const TextRecord *t)
{
    return t->columns ? t->size / t->columns : 0;
}

uint8_t TextBaseColor(const TextRecord *t)
{
    return HasHeader(t) ? t->history[2] : t->colour;
}

TextUnit ReadTextUnit(const uint8_t *history, uint32_t used, uint32_t pos)
{
    TextUnit u{TEXT_UNIT_CHAR, 0, 0};
    if (!history || pos >= used)
        return u;
    uint8_t b = history[pos];
    if (b != TEXT_ESCAPE) {
        u.value = b;
        u.length = 1;
    } else if (used - pos >= 2 && history[pos + 1] == 0) {
        u.value = TEXT_ESCAPE;
        u.length = 2;
    } else if (used - pos >= TEXT_MARK_SIZE && history[pos + 1] == TEXT_MARK && history[pos + 3] == TEXT_MARK_END) {
        u.kind = TEXT_UNIT_MARK;
        u.value = history[pos + 2];
        u.length = TEXT_MARK_SIZE;
    } else {
        u.kind = TEXT_UNIT_SKIP;
        u.length = 1;
    }
    return u;
}

void RestartTextHistory(TextRecord *t, uint8_t colour)
{
    if (!t->history || t->size < TEXT_MIN_SIZE)
        return;
    std::memset(t->history, 0, t->size);
    WriteMark(t->history, colour);
    t->used = TEXT_HEADER_SIZE;
}

void TrimTextHistory(uint32_t count, TextRecord *t)
{
    if (!HistoryUsable(t))
        return;
    const uint32_t front = TEXT_HEADER_SIZE;
    uint32_t dropped = 0;
    // Whole units only: half of FF 00 would come back as a NUL, half of a
    // mark as stray bytes.
    while (dropped < count && t->used > front) {
        TextUnit first = ReadTextUnit(t->history, t->used, front);
        uint32_t at = front;
        uint32_t n = first.length;
        if (first.kind == TEXT_UNIT_MARK) {
            TextUnit next = ReadTextUnit(t->history, t->used, front + first.length);
            // A mark before text still colours it: drop the text behind
            // it.  A mark before another mark, or before nothing, is dead.
            if (next.length && next.kind != TEXT_UNIT_MARK) {
                at = front + first.length;
                n = next.length;
            }
        }
        DropHistoryBytes(t, at, n);
        dropped += n;
    }
}

void AppendTextHistory(TextRecord *t, uint8_t byte)
{
    if (!HistoryUsable(t))
        return;
    uint32_t need = byte == TEXT_ESCAPE ? 2 : 1;
    // Room is made before writing so a history never ends in half a pair
    // and one byte always stays free.
    if (t->used + need >= t->size)
        TrimTextHistory(t->used + need - (t->size - 1), t);
    if (t->used + need >= t->size)
        return;
    t->history[t->used++] = byte;
    if (byte == TEXT_ESCAPE)
        t->history[t->used++] = 0;
}

namespace {

// The history while a run is appended, in a work buffer twice its size:
// the header, then a colour mark that the trimming kept in front (when
// `marked`), then the bytes [read, end).  Trimming only moves `read`; the
// kept bytes are moved down behind the header only when the work buffer's
// end is reached, about once for every size bytes the run adds, rather
// than once for every byte as in the history itself.
struct LazyHistory {
    uint8_t *buf;
    uint32_t cap;  // of buf
    uint32_t size; // of the history
    uint32_t read, end;
    bool marked;
    uint8_t markColour;

    uint32_t Used() const { return TEXT_HEADER_SIZE + (marked ? uint32_t(TEXT_MARK_SIZE) : 0u) + (end - read); }

    // One step of TrimTextHistory on the history as it stands; the bytes
    // it drops.
    uint32_t DropFront()
    {
        if (marked) {
            TextUnit next = ReadTextUnit(buf, end, read);
            if (next.length && next.kind != TEXT_UNIT_MARK) {
                read += next.length;
                return next.length;
            }
            marked = false;
            return TEXT_MARK_SIZE;
        }
        TextUnit first = ReadTextUnit(buf, end, read);
        read += first.length;
        if (first.kind == TEXT_UNIT_MARK) {
            TextUnit next = ReadTextUnit(buf, end, read);
            if (next.length && next.kind != TEXT_UNIT_MARK) {
                marked = true;
                markColour = first.value;
                read += next.length;
                return next.length;
            }
        }
        return first.length;
    }

    void Trim(uint32_t count)
    {
        for (uint32_t dropped = 0; dropped < count && Used() > TEXT_HEADER_SIZE;)
            dropped += DropFront();
    }

    // Moves what is kept down behind the header.
    void Settle()
    {
        uint32_t at = TEXT_HEADER_SIZE;
        if (marked) {
            WriteMark(buf + at, markColour);
            at += TEXT_MARK_SIZE;
        }
        if (read != at)
            std::memmove(buf + at, buf + read, end - read);
        end = at + (end - read);
        // The kept mark is an ordinary first unit again.
        read = TEXT_HEADER_SIZE;
        marked = false;
    }

    // AppendTextHistory's rule, byte for byte.
    void Append(uint8_t byte)
    {
        uint32_t need = byte == TEXT_ESCAPE ? 2 : 1;
        if (Used() + need >= size)
            Trim(Used() + need - (size - 1));
        if (Used() + need >= size)
            return;
        if (end + need > cap)
            Settle();
        buf[end++] = byte;
        if (byte == TEXT_ESCAPE)
            buf[end++] = 0;
    }
};

} // namespace

void AppendTextHistoryRun(TextRecord *t, const uint8_t *bytes, size_t count)
{
    if (!HistoryUsable(t) || !bytes || count == 0)
        return;
    // A short run, or a history without its header (never trimmed), gains
    // nothing from the work buffer.
    if (t->used < TEXT_HEADER_SIZE || t->used + 2 * count < t->size) {
        for (size_t i = 0; i < count; i++)
            AppendTextHistory(t, bytes[i]);
        return;
    }
    std::vector<uint8_t> work(size_t(t->size) * 2);
    std::memcpy(work.data(), t->history, t->used);
    LazyHistory h = {work.data(), uint32_t(work.size()), t->size, TEXT_HEADER_SIZE, t->used, false, 0};
    for (size_t i = 0; i < count; i++)
        h.Append(bytes[i]);
    h.Settle();
    std::memcpy(t->history, work.data(), h.end);
    std::memset(t->history + h.end, 0, t->size - h.end);
    t->used = h.end;
}

void AppendColorCode(TextRecord *t)
{
    if (!HistoryUsable(t))
        return;
    if (t->used >= t->size - TEXT_MARK_SIZE)
        TrimTextHistory(TEXT_MARK_SIZE, t);
    if (t->used >= t->size - TEXT_MARK_SIZE)
        return;
    WriteMark(t->history + t->used, t->colour);
    t->used += TEXT_MARK_SIZE;
}

bool InitTextRecord(TextRecord *t, uint8_t *grid, uint8_t *colours, uint8_t *history, uint32_t size,
                    uint8_t colour)
{
    if (!grid || !colours || !history || size < TEXT_MIN_SIZE)
        return false;
    std::memset(t, 0, sizeof(*t));
    t->grid = grid;
    t->colours = colours;
    t->history = history;
    t->size = size;
    t->columns = 1;
    t->colour = colour;
    std::memset(grid, ' ', size);
    std::memset(colours, colour, size);
    RestartTextHistory(t, colour);
    return true;
}

void SetHistoryBaseColor(TextRecord *t, uint8_t colour)
{
    if (HasHeader(t))
        t->history[2] = colour;
}
