/*
 * Works out what a mark action, a display packet, a server ID or a slider move leads to, and
 * leaves the acting to the caller. The functions keep no state between calls: marks, buffers and
 * positions come in as arguments, and the outcome goes back as a result or in those buffers. The
 * packet builders and the parser share one byte layout and must change together. The geometry
 * functions likewise share the slider's offsets, so a change to one has to be carried to the
 * others.
 */
#include "conference/core/conference_ui_core.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/core/wire.h"

namespace confui {

// ---- person marks -------------------------------------------------------------------

namespace {

bool AnyChosen(const uint32_t *flags, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (flags[i] & MARK_CHOSEN)
            return true;
    return false;
}

// The entry keeps its hear mark and takes mark; what it loses is reported
// through the result.
void SetExclusiveMark(uint32_t &entry, uint32_t mark, PersonActionResult &r, bool &lostChosen)
{
    // The old marks are needed after entry is overwritten. Example: chosen and hear (2 | 8 = 10)
    // with mark 4 gives 8 | 4 = 12, and lostChosen is set.
    uint32_t before = entry;
    entry = (entry & MARK_HEAR) | mark;
    if ((before & MARK_PRIVATE) && !(entry & MARK_PRIVATE))
        r.endPrivate = true;
    if ((before & MARK_CHOSEN) && !(entry & MARK_CHOSEN))
        lostChosen = true;
}

} // namespace

PersonActionResult ApplyPersonAction(PersonAction action, uint32_t *flags, size_t count, size_t index)
{
    PersonActionResult r = {false, false, -1};
    // Reset comes before the index check because it has no target entry; with count 0 the loop
    // never touches flags, which may then be null.
    if (action == PersonAction::Reset) {
        for (size_t i = 0; i < count; i++) {
            if (flags[i] & MARK_PRIVATE)
                r.endPrivate = true;
            flags[i] = 0;
        }
        r.chooseMode = 0;
        return r;
    }
    if (!flags || index >= count)
        return r;
    uint32_t &entry = flags[index];
    bool lostChosen = false;
    switch (action) {
    case PersonAction::Choose:
        // Choosing a chosen entry takes the mark off again. Whether choose mode ends with it is
        // decided after the switch, as other entries may still be chosen.
        if (entry & MARK_CHOSEN) {
            SetExclusiveMark(entry, 0, r, lostChosen);
        } else {
            SetExclusiveMark(entry, MARK_CHOSEN, r, lostChosen);
            r.chooseMode = 1;
        }
        break;
    case PersonAction::Private:
        if (entry & MARK_PRIVATE) {
            SetExclusiveMark(entry, 0, r, lostChosen);
        } else {
            // Another private entry hands its mark over: the new target
            // replaces it at once, so the target is not ended first.
            for (size_t i = 0; i < count; i++)
                if (i != index && (flags[i] & MARK_PRIVATE))
                    flags[i] &= MARK_HEAR;
            // If the entry was chosen or removed, that mark goes here, so a private line can also
            // end choose mode.
            SetExclusiveMark(entry, MARK_PRIVATE, r, lostChosen);
            r.sendPrivate = true;
        }
        break;
    case PersonAction::Remove:
        SetExclusiveMark(entry, (entry & MARK_REMOVED) ? 0u : (uint32_t)MARK_REMOVED, r, lostChosen);
        break;
    case PersonAction::Hear:
        // Hear is independent of the other three marks, so flipping it neither ends a private line
        // nor touches choose mode.
        entry ^= MARK_HEAR;
        break;
    case PersonAction::Reset:
        break;
    }
    // Choose mode ends with the last chosen entry. From marks {2, 2}, Choose on index 0 gives {0,
    // 2} and chooseMode stays -1; Choose on index 1 then gives {0, 0} and chooseMode 0.
    if (lostChosen && !AnyChosen(flags, count))
        r.chooseMode = 0;
    return r;
}

const char *PersonMarkLetter(uint32_t flags)
{
    if (flags & MARK_CHOSEN)
        return "S";
    if (flags & MARK_REMOVED)
        return "D";
    if (flags & MARK_PRIVATE)
        return "P";
    return nullptr;
}

void NameForInput(const char *name, char *dst, size_t cap)
{
    if (!dst || cap == 0)
        return;
    char cut[11];
    CopyText(cut, sizeof(cut), name);
    size_t n = std::strlen(cut);
    // Keeps room for the colon, the space and the NUL. With cap 8 a 10-character name is cut to 5,
    // and 5 + 2 + 1 fills the buffer exactly.
    if (n + 3 > cap)
        n = cap > 3 ? cap - 3 : 0;
    std::memcpy(dst, cut, n);
    CopyText(dst + n, cap - n, ": ");
}

// ---- display-mode packets ------------------------------------------------------------

size_t BuildDisplayMark(uint8_t *buf, size_t cap, bool begin)
{
    if (cap < DISPLAY_MARK_SIZE)
        return 0;
    wire::Writer w(buf, DISPLAY_MARK_SIZE);
    w.word(0, begin ? "DBGN" : "DEND");
    w.u32le(4, DISPLAY_MARK_SIZE);
    return DISPLAY_MARK_SIZE;
}

size_t BuildDisplayUrl(uint8_t *buf, size_t cap, const char *url)
{
    if (cap < DISPLAY_URL_SIZE)
        return 0;
    wire::Writer w(buf, DISPLAY_URL_SIZE);
    w.word(0, "DURL");
    w.u32le(4, DISPLAY_URL_SIZE);
    w.u32le(8, 0);
    // The text field starts after 12 header bytes and ends the packet: 12 + 260 = 272. A null url
    // is sent as an empty text.
    w.text(12, DISPLAY_URL_FIELD, url ? url : "");
    return DISPLAY_URL_SIZE;
}

DisplayPacket ParseDisplayPacket(const uint8_t *packet, size_t length, char *url, size_t cap)
{
    // Emptied first, so the caller finds an ended string in url even when the packet is not a
    // DURL.
    if (url && cap)
        url[0] = 0;
    if (!packet || length < DISPLAY_MARK_SIZE)
        return DisplayPacket::None;
    wire::Reader r(packet, length);
    if (r.isWord(0, "DBGN"))
        return DisplayPacket::Begin;
    if (r.isWord(0, "DEND"))
        return DisplayPacket::End;
    if (!r.isWord(0, "DURL") || length < DISPLAY_URL_SIZE || !url || cap == 0)
        return DisplayPacket::None;
    r.text(12, DISPLAY_URL_FIELD, url, cap);
    return r.ok() ? DisplayPacket::Url : DisplayPacket::None;
}

// ---- conference server IDs ------------------------------------------------------------

bool SplitServerId(const char *text, char *user, size_t userCap, char *host, size_t hostCap)
{
    if (user && userCap)
        user[0] = 0;
    if (host && hostCap)
        host[0] = 0;
    if (!text)
        return false;
    const char *at = std::strchr(text, '@');
    if (!at)
        return false;
    // Either half may be left out by passing a null buffer or capacity 0. The first '@' divides,
    // so "a@b@c" gives user "a" and host "b@c".
    if (user && userCap) {
        size_t n = (size_t)(at - text);
        if (n > userCap - 1)
            n = userCap - 1;
        std::memcpy(user, text, n);
        user[n] = 0;
    }
    if (host && hostCap)
        CopyText(host, hostCap, at + 1);
    return true;
}

// ---- controller geometry ----------------------------------------------------------------

int ControllerRows(int count, int maxRows)
{
    int rows = count < maxRows ? count : maxRows;
    // An empty list still shows one row, so rows is at least 1 for the layout.
    return rows < 1 ? 1 : rows;
}

ControllerLayout InitialControllerLayout(int screenW, int screenH, int count)
{
    ControllerLayout g = {};
    int usable = (int)(screenH * 0.75);
    // The 80 pixels equal two CAP_HEIGHT. On a 768-pixel-high screen usable is 576, so maxRows is
    // 496 / 14 = 35.
    g.maxRows = (usable - 80) / ROW_HEIGHT;
    if (g.maxRows < 1)
        g.maxRows = 1;
    g.rows = ControllerRows(count, g.maxRows);
    g.left = screenW / 2;
    g.capTop = (screenH - usable) / 2;
    g.listTop = g.capTop + CAP_HEIGHT;
    g.listHeight = g.rows * ROW_HEIGHT;
    g.bottomCapTop = g.listTop + g.listHeight;
    g.sliderLeft = g.left - SLIDER_WIDTH;
    int middle = g.listTop + g.listHeight / 2;
    // With an even number of rows the middle falls on the border of two rows; half a row up is the
    // centre of row rows / 2, which is the row selected below. For 10 rows with listTop 136,
    // middle goes from 206 to 199, sliderTop is 151 and selected is 5.
    if (g.rows % 2 == 0)
        middle -= 7;
    g.sliderTop = middle - 48;
    g.selected = g.rows % 2 == 0 ? g.rows / 2 : g.rows / 2 + 1;
    return g;
}

int SliderSelectedRow(int sliderBottom, int listTop)
{
    // The slider points 50 pixels above its bottom edge. Bottom 246 with listTop 136 gives 60 / 14
    // + 1 = row 5. Division truncates towards zero, so a point up to 13 pixels above the list
    // still gives row 1.
    return (sliderBottom - listTop - 50) / ROW_HEIGHT + 1;
}

namespace {

// Pixel (x, y) lies in the ellipse bounded by (l, t)-(r, b), right and
// bottom exclusive, judged at the pixel's centre.
bool InEllipse(int x, int y, int l, int t, int r, int b)
{
    if (x < l || x >= r || y < t || y >= b)
        return false;
    // The bounds check above has passed, so r > l and b > t, and neither half-axis is zero in the
    // divisions.
    double a = (r - l) / 2.0, c = (b - t) / 2.0;
    double dx = (x + 0.5 - (l + a)) / a, dy = (y + 0.5 - (t + c)) / c;
    return dx * dx + dy * dy <= 1.0;
}

bool InRect(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }

} // namespace

int SliderRegionAt(int x, int y)
{
    if (InRect(x, y, 34, 2, 52, 31))
        return 1;
    if (InRect(x, y, 33, 70, 56, 94))
        return 2;
    // The ring is the outer ellipse without the inner one and is split into four quarters. Column
    // 111 and row 46 belong to no quarter, so ring pixels there give 0.
    bool ring = InEllipse(x, y, 49, 6, 173, 88) && !InEllipse(x, y, 87, 31, 136, 63);
    if (ring) {
        if (InRect(x, y, 0, 0, 111, 46))
            return 3;
        if (InRect(x, y, 0, 47, 111, 95))
            return 4;
        if (InRect(x, y, 112, 0, 200, 46))
            return 5;
        if (InRect(x, y, 112, 47, 200, 95))
            return 6;
    }
    if (InEllipse(x, y, 87, 31, 136, 63))
        return 7;
    return 0;
}

int ScrollFirst(int first, int delta, int count, int rows)
{
    int last = count - rows + 1;
    int f = first + delta;
    // The upper limit goes first so that the lower one wins: with fewer persons than rows, last
    // drops below 1 and the result is still 1. With count 20 and rows 8, first 12 moved by 3 stops
    // at 13.
    if (f > last)
        f = last;
    if (f < 1)
        f = 1;
    return f;
}

AutoScroll DecideAutoScroll(int selected, int rows, int maxRows, int first, int count)
{
    if (rows != maxRows)
        return AutoScroll::Unchanged;
    if (selected < 4)
        return first == 1 ? AutoScroll::Stop : AutoScroll::Start;
    // The last three rows scroll on until the final person shows: with 35 rows and 50 persons,
    // first 16 shows person 50 and gives Stop.
    if (selected >= rows - 2)
        return first + rows - 1 >= count ? AutoScroll::Stop : AutoScroll::Start;
    return AutoScroll::Unchanged;
}

int AutoScrollStep(int selected, int rows, int first, int count)
{
    bool lastShown = first + rows - 1 >= count;
    // The outermost row scrolls three persons a tick, the two next to it one. The step may exceed
    // what is left; ScrollFirst is what limits a delta.
    if (selected == 1)
        return first == 1 ? 0 : -3;
    if (selected == 2 || selected == 3)
        return first == 1 ? 0 : -1;
    if (selected == rows)
        return lastShown ? 0 : 3;
    if (selected == rows - 1 || selected == rows - 2)
        return lastShown ? 0 : 1;
    return 0;
}

RowShade ControllerRowShade(int row, int rows, int selected)
{
    if (row == selected)
        return RowShade::Selected;
    if (row == 1 || row == rows)
        return RowShade::End;
    if (row == 2 || row == 3 || row == rows - 1 || row == rows - 2)
        return RowShade::Near;
    return RowShade::Plain;
}

SliderMove MoveSliderByKey(ListKey key, int sliderTop, int selected, int first, int rows, int count, int capTop,
                           int bottomCapBottom)
{
    SliderMove m = {false, sliderTop, selected, first};
    int rowsDelta = 0;
    switch (key) {
    case ListKey::Home:
        m = {true, capTop, 1, 1};
        return m;
    case ListKey::End: {
        int f = count - rows + 1;
        m = {true, bottomCapBottom - SLIDER_HEIGHT, rows, f < 1 ? 1 : f};
        return m;
    }
    case ListKey::Up: rowsDelta = -1; break;
    case ListKey::Down: rowsDelta = 1; break;
    case ListKey::PageUp: rowsDelta = -8; break;
    case ListKey::PageDown: rowsDelta = 8; break;
    }
    // At the end it is heading for, the slider stays put and moved remains false.
    if ((rowsDelta < 0 && selected <= 1) || (rowsDelta > 0 && selected >= rows))
        return m;
    m.moved = true;
    // The slider travels whole rows, so selected changes by the same number. Where it would pass a
    // bound it snaps there and takes the first or last row: top 151 plus a page of 8 * 14 is 263,
    // and with bottomCapBottom 316 it becomes 221.
    int top = sliderTop + rowsDelta * ROW_HEIGHT;
    if (top < capTop) {
        m.sliderTop = capTop;
        m.selected = 1;
    } else if (top + SLIDER_HEIGHT > bottomCapBottom) {
        m.sliderTop = bottomCapBottom - SLIDER_HEIGHT;
        m.selected = rows;
    } else {
        m.sliderTop = top;
        m.selected = selected + rowsDelta;
        if (m.selected < 1)
            m.selected = 1;
        if (m.selected > rows)
            m.selected = rows;
    }
    return m;
}

int SliderTopForClick(int screenY, int capTop, int bottomCapBottom)
{
    int y = screenY;
    if (y > bottomCapBottom - 50)
        y = bottomCapBottom - 50;
    // Applied last, so the returned top is never above capTop, even if the two limits cross.
    if (y < capTop + 46)
        y = capTop + 46;
    return y - 46;
}

} // namespace confui
