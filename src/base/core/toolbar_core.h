// The Windows-free part of the button bars: button records and their state
// bits, the layout that drawing and hit testing share, check and group
// logic, the main bar's colour palette, the peer label and the tooltip
// timing shared by all bars.
#pragma once

#include <cstddef>
#include <cstdint>

// Button state bits.
enum : uint8_t {
    BUTTON_CHECKED = 1,
    BUTTON_PRESSED = 2,
    BUTTON_ENABLED = 4,
    BUTTON_HIDDEN = 8,
    BUTTON_INDETERMINATE = 16,
};
// Button style bits.
enum : uint8_t {
    BUTTON_SEPARATOR = 1,
    BUTTON_CHECK = 2,  // a click toggles the checked bit
    BUTTON_GROUP = 4,  // neighbouring group buttons check one at a time
};

// One button (or separator) of a bar.
struct TbButton {
    int32_t image;   // image index; a separator's width in pixels
    int32_t command; // sent on a click; -1 for a plain separator
    uint32_t tip;    // string id of the tooltip text
    uint8_t state;
    uint8_t style;
};

// The measures a bar is created with.
struct TbMetrics {
    int32_t buttonWidth;
    int32_t buttonHeight;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t barHeight;
    int32_t separatorWidth;
    int32_t firstX;
};

// The top of the button band: buttons are centred vertically.
int TbButtonTop(const TbMetrics &m);

// Left edge of every entry (-1 for hidden ones) into left[0..count-1] when
// left is not null; returns the x just behind the last visible entry.
// Neighbouring buttons share their border column.
int TbLayout(const TbButton *buttons, int count, const TbMetrics &m, int *left);

// The index of the button under a client point, or -1 (separators, the
// space behind the last button and points outside the band give none).
int TbHitTest(const TbButton *buttons, int count, const TbMetrics &m, int x, int y);

// The index of the first entry with that command id, or -1.
int TbFindCommand(const TbButton *buttons, int count, int32_t command);

// The strip row a button is drawn from: 0 normal, 1 checked or pressed,
// 2 disabled.
int TbImageRow(uint8_t state);

// Sets or clears the checked bit; checking a group button unchecks the
// other buttons of its run of neighbouring group buttons.  Returns whether
// any state changed.
bool TbSetChecked(TbButton *buttons, int count, int index, bool on);

// What a completed click does to the button's check state.  Returns
// whether its command is sent: a group button that is already checked
// sends nothing.
bool TbApplyClick(TbButton *buttons, int count, int index);

// A separator given no width takes the bar's separator width.
void TbFixSeparator(TbButton *button, const TbMetrics &m);

// Main bar palette and colour sample, for client width w and the x behind
// the last button.
bool TbPaletteShown(int endX, int w);
bool TbSampleShown(int endX, int w);
// The ColorTable index picked at (x, y), or -1 outside the palette.
int TbPaletteIndex(int x, int y, int w);
// The tooltip over the palette and sample area, or 0 outside it.
uint32_t TbPaletteTip(int x, int w);
enum : uint32_t {
    IDS_TIP_PALETTE = 10015, // "Left button=TextColor, Right button = BGColor"
    IDS_TIP_SAMPLE = 10016,  // "Current colors"
    IDS_TIP_FIRST = 10001,   // tips below this are never shown
};

// A colour byte with a new text colour (low nibble) or background (high).
uint8_t WithTextColor(uint8_t colour, int index);
uint8_t WithBackColor(uint8_t colour, int index);

// Peer label flags of a connection.
enum : uint32_t {
    LABEL_USER_HOST = 1,
    LABEL_ADDRESS = 4,
};
// The peer label: the dotted address (flag 4), else user@host when the
// handle is empty or flag 1 is set, else the handle.  address is in
// network order as stored (first octet in the lowest byte).
void PeerLabelText(uint32_t flags, uint32_t address, const char *user, const char *host,
                   const char *handle, char *dst, size_t cap);
// The next label: handle -> user@host -> address -> handle; other flag
// bits are kept.
uint32_t NextPeerLabelFlags(uint32_t flags);
// Where the label text starts: centred when it fits in the box less 6
// pixels, else 4 pixels into the box.
int PeerLabelX(int boxLeft, int boxRight, int textWidth);

// Flash: one 400-ms tick.  Returns false once the flash is over (then
// *on is false).
bool TbFlashTick(uint32_t *on, uint32_t *toggles);

// The one tooltip state that every bar shares.  Bars are told apart by an
// opaque id (their window handle).
struct TipState {
    uint32_t tip;       // shown tip id, 0 none
    int32_t restX;      // screen position where the cursor came to rest
    int32_t restY;
    bool timerPending;  // the delay or the show timer runs
    bool shown;
    uintptr_t owner;    // the bar whose timer runs or whose tip shows
};
enum : unsigned {
    TIP_START_DELAY = 1, // (re)start the 666-ms delay timer on the bar
    TIP_HIDE = 2,        // hide the pop-up
};
// The cursor moved over a button or the palette area of a bar.
unsigned TipMouseMove(TipState *s, uintptr_t bar, int screenX, int screenY);
// The delay ran out: true when the tip is to be shown (the cursor still
// rests over that bar and there is a tip); then tip holds it and the show
// timer is to be started.  Otherwise the pending flag is cleared.
bool TipDelayElapsed(TipState *s, uintptr_t bar, bool cursorOverBar, int screenX, int screenY,
                     uint32_t tip);
// The show time ran out, or a button was pressed: nothing shows and no
// timer is pending.  Returns whether the pop-up was shown.
bool TipReset(TipState *s);
// A bar goes away: when it owned the timer or the tip, the state is reset
// so the other bars can still show tips.  Returns whether it did.
bool TipBarDestroyed(TipState *s, uintptr_t bar);
