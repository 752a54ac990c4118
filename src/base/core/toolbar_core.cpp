/*
 * Works out where the buttons of a bar lie, what a click does to their check bits, which peer
 * label to show and when tooltips start or stop. Callers own the button arrays and the state; the
 * functions change them in place and report through return values what the caller has to send,
 * redraw or time. Layout and hit testing walk the entries with the same steps, so they must change
 * together. The tip functions form one state machine over a single TipState: a mouse move starts
 * the delay, its end shows the tip, and a reset clears both.
 */
#include "base/core/toolbar_core.h"

#include <cstdio>

#include "base/core/shared.h"

int TbButtonTop(const TbMetrics &m)
{
    return (m.barHeight - m.buttonHeight) / 2;
}

// Each button advances by one pixel less than its image, which makes neighbours share a column.
// With firstX 8 and imageWidth 24, two buttons start at 8 and 31 and the result is 54. Hidden
// entries take no room, yet keep their slot in left.
int TbLayout(const TbButton *buttons, int count, const TbMetrics &m, int *left)
{
    int x = m.firstX;
    for (int i = 0; i < count; i++) {
        const TbButton &b = buttons[i];
        if (b.state & BUTTON_HIDDEN) {
            if (left)
                left[i] = -1;
            continue;
        }
        if (left)
            left[i] = x;
        if (b.style & BUTTON_SEPARATOR)
            x += b.image;
        else
            x += m.imageWidth - 1;
    }
    return x;
}

int TbHitTest(const TbButton *buttons, int count, const TbMetrics &m, int x, int y)
{
    int top = TbButtonTop(m);
    if (x < m.firstX || y < top || y >= top + m.buttonHeight)
        return -1;
    // Repeats the walk of TbLayout instead of storing positions, so a hidden or resized entry
    // needs no further update here.
    int left = m.firstX;
    for (int i = 0; i < count; i++) {
        const TbButton &b = buttons[i];
        if (b.state & BUTTON_HIDDEN)
            continue;
        if (b.style & BUTTON_SEPARATOR) {
            if (x < left + b.image)
                return -1;
            left += b.image;
            continue;
        }
        // The shared border column belongs to the left-hand button.
        if (x < left + m.imageWidth)
            return i;
        left += m.imageWidth - 1;
    }
    return -1;
}

int TbFindCommand(const TbButton *buttons, int count, int32_t command)
{
    for (int i = 0; i < count; i++)
        if (buttons[i].command == command)
            return i;
    return -1;
}

int TbImageRow(uint8_t state)
{
    // Tested before the enabled bit, so a button that is checked and also disabled is drawn from
    // row 1.
    if (state & (BUTTON_CHECKED | BUTTON_PRESSED))
        return 1;
    if (!(state & BUTTON_ENABLED))
        return 2;
    return 0;
}

bool TbSetChecked(TbButton *buttons, int count, int index, bool on)
{
    if (index < 0 || index >= count)
        return false;
    bool changed = false;
    TbButton &b = buttons[index];
    uint8_t state = on ? uint8_t(b.state | BUTTON_CHECKED) : uint8_t(b.state & ~BUTTON_CHECKED);
    if (state != b.state) {
        b.state = state;
        changed = true;
    }
    // Unchecking stops here and may leave a group with nothing checked; only checking has to look
    // at the neighbours.
    if (!on || !(b.style & BUTTON_GROUP))
        return changed;
    // The run grows both ways until an entry lacks the group bit. Hidden entries do not end it,
    // since only the style is looked at.
    int first = index;
    while (first > 0 && (buttons[first - 1].style & BUTTON_GROUP))
        first--;
    int last = index;
    while (last + 1 < count && (buttons[last + 1].style & BUTTON_GROUP))
        last++;
    for (int i = first; i <= last; i++) {
        if (i != index && (buttons[i].state & BUTTON_CHECKED)) {
            buttons[i].state &= uint8_t(~BUTTON_CHECKED);
            changed = true;
        }
    }
    return changed;
}

bool TbApplyClick(TbButton *buttons, int count, int index)
{
    if (index < 0 || index >= count)
        return false;
    TbButton &b = buttons[index];
    // With both bits the button acts as one choice of its group: a click can check it but not
    // uncheck it. With the check bit alone it toggles, and with neither the click only sends the
    // command.
    if ((b.style & BUTTON_CHECK) && (b.style & BUTTON_GROUP)) {
        if (b.state & BUTTON_CHECKED)
            return false;
        TbSetChecked(buttons, count, index, true);
    } else if (b.style & BUTTON_CHECK) {
        b.state ^= BUTTON_CHECKED;
    }
    return true;
}

void TbFixSeparator(TbButton *button, const TbMetrics &m)
{
    if ((button->style & BUTTON_SEPARATOR) && button->image <= 0)
        button->image = m.separatorWidth;
}

bool TbPaletteShown(int endX, int w)
{
    // For w = 640 the palette begins at x = 508, and it is shown while endX is at most 503.
    return endX + 3 < w - 133;
}

bool TbSampleShown(int endX, int w)
{
    return endX + 3 < w - 36;
}

int TbPaletteIndex(int x, int y, int w)
{
    if (x < w - 132 || x > w - 37)
        return -1;
    // The range test above keeps x - w + 132 within 0 to 95, so the column is 0 to 7; the lower
    // row adds 8, giving 0 to 15.
    return (x - w + 132) / 12 + (y > 14 ? 8 : 0);
}

uint32_t TbPaletteTip(int x, int w)
{
    if (x < w - 132 || x > w - 4)
        return 0;
    return x < w - 36 ? IDS_TIP_PALETTE : IDS_TIP_SAMPLE;
}

uint8_t WithTextColor(uint8_t colour, int index)
{
    // Masking the index keeps it out of the other nibble: 0x1F with index 4 becomes 0x14.
    return uint8_t((colour & 0xF0) | (index & 15));
}

uint8_t WithBackColor(uint8_t colour, int index)
{
    return uint8_t((colour & 0x0F) | ((index & 15) << 4));
}

void PeerLabelText(uint32_t flags, uint32_t address, const char *user, const char *host,
                   const char *handle, char *dst, size_t cap)
{
    if (!dst || cap == 0)
        return;
    char text[256];
    if (flags & LABEL_ADDRESS) {
        // The lowest byte is printed first, so 0x0100007F reads 127.0.0.1.
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(address & 0xFF),
                      unsigned((address >> 8) & 0xFF), unsigned((address >> 16) & 0xFF),
                      unsigned((address >> 24) & 0xFF));
    } else if (!handle || !handle[0] || (flags & LABEL_USER_HOST)) {
        std::snprintf(text, sizeof(text), "%s@%s", user ? user : "", host ? host : "");
    } else {
        CopyText(text, sizeof(text), handle);
    }
    CopyText(dst, cap, text);
}

uint32_t NextPeerLabelFlags(uint32_t flags)
{
    // Both bits are dropped first so that at most one is set afterwards. If both were set the
    // address counts, as it does in PeerLabelText, and the handle comes next.
    uint32_t rest = flags & ~(LABEL_USER_HOST | LABEL_ADDRESS);
    if (flags & LABEL_ADDRESS)
        return rest;
    if (flags & LABEL_USER_HOST)
        return rest | LABEL_ADDRESS;
    return rest | LABEL_USER_HOST;
}

int PeerLabelX(int boxLeft, int boxRight, int textWidth)
{
    int room = boxRight - boxLeft;
    // In a box from 0 to 100 a text of 60 starts at 20, while one of 95 exceeds 94 and starts at
    // 4.
    if (textWidth <= room - 6)
        return boxLeft + (room - textWidth) / 2;
    return boxLeft + 4;
}

bool TbFlashTick(uint32_t *on, uint32_t *toggles)
{
    // Starting from off with 4 toggles, the ticks give on, off, on, off, and the fifth returns
    // false.
    if (*toggles > 0) {
        (*toggles)--;
        *on = !*on;
        return true;
    }
    *on = 0;
    return false;
}

unsigned TipMouseMove(TipState *s, uintptr_t bar, int screenX, int screenY)
{
    bool moved = screenX != s->restX || screenY != s->restY;
    // A move message at an unchanged position must not restart the delay, or the tip would keep
    // being put off. Another bar as owner does restart it.
    if (s->timerPending && !moved && s->owner == bar)
        return 0;
    if (s->shown && !moved)
        return 0;
    unsigned actions = TIP_START_DELAY;
    if (s->shown)
        actions |= TIP_HIDE;
    s->restX = screenX;
    s->restY = screenY;
    s->tip = 0;
    s->shown = false;
    s->timerPending = true;
    s->owner = bar;
    return actions;
}

bool TipDelayElapsed(TipState *s, uintptr_t bar, bool cursorOverBar, int screenX, int screenY,
                     uint32_t tip)
{
    // A delay left running on a bar the cursor has since left is stale.
    if (bar != s->owner || s->shown)
        return false;
    // Cleared before the checks below, so that after a failed one the next move starts a new delay
    // even at the same point.
    s->timerPending = false;
    if (!cursorOverBar || screenX != s->restX || screenY != s->restY || tip < IDS_TIP_FIRST)
        return false;
    s->tip = tip;
    s->shown = true;
    // From here on the flag stands for the show timer, no longer for the delay.
    s->timerPending = true;
    return true;
}

bool TipReset(TipState *s)
{
    // Read before the flag is cleared, as the caller learns from it whether a pop-up has to be
    // hidden. The rest position and the owner stay as they were.
    bool wasShown = s->shown;
    s->tip = 0;
    s->shown = false;
    s->timerPending = false;
    return wasShown;
}

bool TipBarDestroyed(TipState *s, uintptr_t bar)
{
    // A bar that is not the owner must leave the state alone, since the timer or tip belongs to
    // another one.
    if (s->owner != bar)
        return false;
    TipReset(s);
    s->owner = 0;
    return true;
}
