// The Windows-free part of the conference's person marks, display-mode
// packets, conference server IDs and the floating controller's geometry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace confui {

// ---- person marks -------------------------------------------------------------------

enum : uint32_t { MARK_REMOVED = 1, MARK_CHOSEN = 2, MARK_PRIVATE = 4, MARK_HEAR = 8 };

enum class PersonAction { Choose, Private, Remove, Hear, Reset };

// What the window has to do after the marks changed.
struct PersonActionResult {
    bool endPrivate;  // the private target ends (hosting: none; joined: CNPV)
    bool sendPrivate; // the acted-on entry becomes the private target
    int chooseMode;   // -1 unchanged, 0 off, 1 on
};

// Applies an action to the entry at index of the persons' marks (count
// entries, in list order); Reset ignores index.  An index outside the list
// changes nothing.
PersonActionResult ApplyPersonAction(PersonAction action, uint32_t *flags, size_t count, size_t index);

// The letter of the mark cell: "S" chosen, else "D" removed, else "P"
// private, else none.
const char *PersonMarkLetter(uint32_t flags);

// The person's display name cut to 10 characters and ": ".
void NameForInput(const char *name, char *dst, size_t cap);

// ---- display-mode packets ------------------------------------------------------------

enum : uint32_t { DISPLAY_MARK_SIZE = 8, DISPLAY_URL_SIZE = 272, DISPLAY_URL_FIELD = 260 };

enum class DisplayPacket { None, Begin, End, Url };

// DBGN or DEND into buf (at least 8 bytes); the size written.
size_t BuildDisplayMark(uint8_t *buf, size_t cap, bool begin);
// DURL with the URL cut to 259 characters; 0 when buf is too small.
size_t BuildDisplayUrl(uint8_t *buf, size_t cap, const char *url);
// Reads a received display packet: its kind, and for DURL the URL (always
// NUL-ended in url, capacity cap).  A DURL shorter than 272 bytes and any
// other word give None.
DisplayPacket ParseDisplayPacket(const uint8_t *packet, size_t length, char *url, size_t cap);

// ---- conference server IDs ------------------------------------------------------------

// Splits "user@host" at the first '@' (user at most 48 characters, host at
// most 149).  False when there is no '@'.
bool SplitServerId(const char *text, char *user, size_t userCap, char *host, size_t hostCap);

// Calls visit for each key of a key-name list (NUL-separated, ended by an
// empty name or by the end of the buffer); returns the number of keys.
// A key that runs to the buffer's end without a NUL is still visited,
// cut at the end.
template <typename Visit> size_t ForEachKeyName(const char *buf, size_t size, Visit visit)
{
    size_t n = 0, i = 0;
    char key[256];
    while (i < size && buf[i]) {
        size_t k = 0;
        while (i < size && buf[i]) {
            if (k + 1 < sizeof(key))
                key[k++] = buf[i];
            i++;
        }
        key[k] = 0;
        visit(key);
        n++;
        i++;
    }
    return n;
}

// ---- controller geometry ----------------------------------------------------------------

enum : int {
    CAP_WIDTH = 161,
    CAP_HEIGHT = 40,
    ROW_HEIGHT = 14,
    SLIDER_WIDTH = 200,
    SLIDER_HEIGHT = 95,
};

// Rows shown for count persons: the count within 1 and maxRows.
int ControllerRows(int count, int maxRows);

struct ControllerLayout {
    int maxRows;
    int rows;
    int left;          // left edge of the caps and the list
    int capTop;        // top cap's top
    int listTop;
    int listHeight;
    int bottomCapTop;
    int sliderLeft;
    int sliderTop;
    int selected;
};
// The controller's first placement on a screen of w by h pixels.
ControllerLayout InitialControllerLayout(int screenW, int screenH, int count);

// The row at which a slider whose bottom edge is at sliderBottom points.
int SliderSelectedRow(int sliderBottom, int listTop);

// The slider region (1 to 7) under a client point, 0 none.
int SliderRegionAt(int x, int y);

// first after scrolling by delta rows, kept within 1 and count - rows + 1.
int ScrollFirst(int first, int delta, int count, int rows);

enum class AutoScroll { Unchanged, Start, Stop };
// Step 7: decided after every move of the slider or the list.
AutoScroll DecideAutoScroll(int selected, int rows, int maxRows, int first, int count);
// A tick of the auto-scroll timer: the scroll (-3, -1, 1, 3) or 0 when the
// timer stops.
int AutoScrollStep(int selected, int rows, int first, int count);

enum class RowShade { Selected, End, Near, Plain };
RowShade ControllerRowShade(int row, int rows, int selected);

// A key in the list: the slider's new top and the new selected row and
// first person.  capTop and bottomCapBottom bound the slider.
enum class ListKey { Up, Down, PageUp, PageDown, Home, End };
struct SliderMove {
    bool moved;
    int sliderTop;
    int selected;
    int first;
};
SliderMove MoveSliderByKey(ListKey key, int sliderTop, int selected, int first, int rows, int count, int capTop,
                           int bottomCapBottom);

// A click on the list at screen y: the slider's new top.
int SliderTopForClick(int screenY, int capTop, int bottomCapBottom);

} // namespace confui
