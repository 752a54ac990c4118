/*
 * Lays out the option lists as rectangles, finds the item under a point, and turns a chosen item
 * into changed settings and two string ids. An item is known by its index, the order in which it
 * was added, so the layout and the ITEM_ constants must agree. A list holds two separate states:
 * selected, the item picked, and marks, the items switched on. MakeOptionLists resets both, so
 * MarkKeptSettings has to come after it. ApplyOption and ApplyPopupChoice take the choice from
 * selected, which must be set before they are called.
 */
#include "whiteboard/core/wb_options.h"

#include <cstring>

#include "whiteboard/whiteboard_res.h"

namespace wb {

namespace {

void Item(OptionList *l, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Items past the sixteenth are dropped, so count stays within the arrays.
    if (l->count < MAX_LIST_ITEMS)
        l->items[l->count++] = Rect{left, top, right, bottom};
}

void List(OptionList *l, uint16_t width, uint16_t height, int32_t selected)
{
    l->width = width;
    l->height = height;
    l->selected = selected;
}

void WidthButtons(OptionList *l)
{
    for (int i = 0; i < 4; i++)
        Item(l, 36 * i, 0, 36 * i + 32, 32);
    // Added fifth, so its index is 4, which is ITEM_TRAILS; Fill must follow directly in the
    // shapes list to become 5.
    Item(l, 144, 8, 192, 24); // Trails
}

uint32_t OnOff(uint32_t on) { return on ? IDS_WB_ON : IDS_WB_OFF; }

} // namespace

void DefaultToolSettings(ToolSettings *s)
{
    std::memset(s, 0, sizeof(*s));
    s->CurrentTool = TOOL_PENCIL;
    s->WarnOnClear = 1;
    s->LeftColour = 0;
    s->RightColour = 1;
    // One pixel is the width of item 0, which MakeOptionLists selects in both width lists.
    s->penWidth = 1;
}

void MakeOptionLists(OptionLists *o)
{
    // Item appends at count, so the lists must be zeroed before the first call.
    std::memset(o, 0, sizeof(*o));
    OptionList *l = o->lists;
    WidthButtons(&l[LIST_SHAPES]);
    Item(&l[LIST_SHAPES], 196, 8, 228, 24); // Fill
    List(&l[LIST_SHAPES], 228, 32, 0);
    for (int i = 0; i < BRUSH_SHAPE_COUNT; i++)
        Item(&l[LIST_BRUSHES], 36 * i, 0, 36 * i + 32, 32);
    List(&l[LIST_BRUSHES], 248, 32, 2);
    WidthButtons(&l[LIST_LINES]);
    List(&l[LIST_LINES], 192, 32, 0);
    // The third font gets a zone 116 wide, the others 100.
    for (int i = 0; i < FONT_COUNT; i++)
        Item(&l[LIST_FONTS], i == 2 ? 0 : 8, 16 * i, i == 2 ? 116 : 108, 16 * i + 16);
    List(&l[LIST_FONTS], 116, 64, -1);
    l[LIST_FONTS].marks[0] = 1;
    for (int i = 0; i < TEXT_SIZE_COUNT; i++)
        Item(&l[LIST_SIZES], 0, 16 * i, 100, 16 * i + 16);
    List(&l[LIST_SIZES], 100, 176, 5);
    l[LIST_SIZES].marks[5] = 1;
    Item(&l[LIST_TEXT], 0, 0, 32, 16);
    Item(&l[LIST_TEXT], 32, 0, 132, 16);
    Item(&l[LIST_TEXT], 132, 0, 232, 16);
    Item(&l[LIST_TEXT], 232, 0, 332, 16);
    List(&l[LIST_TEXT], 332, 16, -1);
    // Two rows of eight: colour 10 lands in column 2, row 1, from 32,16 to 48,32.
    for (int i = 0; i < 16; i++)
        Item(&l[LIST_COLOURS], 16 * (i % 8), 16 * (i / 8), 16 * (i % 8) + 16, 16 * (i / 8) + 16);
    List(&l[LIST_COLOURS], 128, 32, -1);
    Item(&l[LIST_CLEAR], 0, 0, 116, 16);
    Item(&l[LIST_CLEAR], 0, 16, 116, 32);
    List(&l[LIST_CLEAR], 116, 32, -1);
    for (int i = 0; i < 4; i++)
        Item(&l[LIST_STYLES], 0, 16 * i, 100, 16 * i + 16);
    List(&l[LIST_STYLES], 100, 64, -1);
    l[LIST_STYLES].marks[0] = 1;
    Item(&l[LIST_KEY], 0, 0, 100, 16);
    List(&l[LIST_KEY], 100, 16, -1);
    l[LIST_KEY].marks[0] = 1;
}

void MarkKeptSettings(OptionLists *o, const ToolSettings &s)
{
    OptionList *l = o->lists;
    l[LIST_SHAPES].marks[ITEM_TRAILS] = l[LIST_LINES].marks[ITEM_TRAILS] = s.TrailsMode ? 1 : 0;
    l[LIST_SHAPES].marks[ITEM_FILL] = s.FillMode ? 1 : 0;
    l[LIST_TEXT].marks[ITEM_TEXT_BACKGROUND] = (s.TextStyle & STYLE_BACKGROUND) ? 1 : 0;
    // Item i stands for bit i - 1, so item 3 tests the value 4, the underline.
    for (int i = 1; i <= 3; i++)
        l[LIST_STYLES].marks[i] = (s.TextStyle & (1 << (i - 1))) ? 1 : 0;
    // The background bit is left out of this test: a style of 128 still shows as plain.
    l[LIST_STYLES].marks[0] = (s.TextStyle & (STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINE)) ? 0 : 1;
}

int HitItem(const OptionList &list, int x, int y)
{
    for (uint32_t i = 0; i < list.count && i < MAX_LIST_ITEMS; i++) {
        const Rect &r = list.items[i];
        // Right and bottom edges are outside. Among the width buttons, x = 31 hits item 0, 32 to
        // 35 fall in the gap and give -1, and 36 hits item 1.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return int(i);
    }
    return -1;
}

uint32_t SelectedItem(const OptionList &list)
{
    // Goes by marks, not by selected, which can be -1 while a font is marked.
    for (uint32_t i = 0; i < list.count && i < MAX_LIST_ITEMS; i++)
        if (list.marks[i])
            return i;
    return NO_ITEM;
}

int ToolList(uint8_t tool)
{
    switch (tool) {
    case TOOL_BRUSH: return LIST_BRUSHES;
    case TOOL_RECTANGLE:
    case TOOL_ELLIPSE: return LIST_SHAPES;
    case TOOL_TEXT: return LIST_TEXT;
    default: return LIST_LINES;
    }
}

uint8_t PenWidthOf(int index)
{
    static const uint8_t widths[4] = {1, 4, 8, 16};
    return index >= 0 && index < 4 ? widths[index] : 0;
}

HelpIds ApplyOption(OptionLists *o, ToolSettings *s)
{
    OptionList &shapes = o->lists[LIST_SHAPES], &lines = o->lists[LIST_LINES];
    uint8_t tool = s->CurrentTool;
    if (tool == TOOL_BRUSH) {
        int32_t sel = o->lists[LIST_BRUSHES].selected;
        // A brush press changes no setting: the shape stays in selected, where DrawOnButtonDown
        // reads it when a stroke begins.
        if (sel < 0 || sel >= BRUSH_SHAPE_COUNT)
            return {0, 0};
        return {uint32_t(IDS_WB_BRUSH_SHAPE_BASE + sel), IDS_WB_BRUSH_SELECTED};
    }
    if (tool == TOOL_TEXT) {
        OptionList &text = o->lists[LIST_TEXT];
        // The mark flips only for a press on the background item, but the style bit is copied from
        // it on each text press.
        if (text.selected == ITEM_TEXT_BACKGROUND)
            text.marks[ITEM_TEXT_BACKGROUND] ^= 1;
        if (text.marks[ITEM_TEXT_BACKGROUND])
            s->TextStyle |= STYLE_BACKGROUND;
        else
            s->TextStyle &= uint8_t(~STYLE_BACKGROUND);
        return {0, 0};
    }
    bool shape = tool == TOOL_RECTANGLE || tool == TOOL_ELLIPSE;
    OptionList &own = shape ? shapes : lines, &other = shape ? lines : shapes;
    int32_t sel = own.selected;
    if (sel >= 0 && sel < 4) {
        s->penWidth = PenWidthOf(sel);
        // Both lists carry the same chosen width, so it survives a change between line and shape
        // tools, and a switch press below can restore it.
        other.selected = sel;
        return {uint32_t(IDS_WB_WIDTH_BASE + sel), IDS_WB_LINE_SELECTED};
    }
    if (sel == ITEM_TRAILS && tool != TOOL_PENCIL) {
        own.marks[ITEM_TRAILS] ^= 1;
        s->TrailsMode = uint8_t(own.marks[ITEM_TRAILS]);
        other.marks[ITEM_TRAILS] = own.marks[ITEM_TRAILS];
        // The press put 4 in selected, while the other list still holds the width. With width item
        // 2 chosen, selected goes 2, 4, 2 and penWidth stays 8.
        own.selected = other.selected;
        return {IDS_WB_TRAILS_MODE, OnOff(s->TrailsMode)};
    }
    if (sel == ITEM_FILL && shape) {
        shapes.marks[ITEM_FILL] ^= 1;
        s->FillMode = uint8_t(shapes.marks[ITEM_FILL]);
        // Fill exists only in the shapes list, so there is no mark to mirror, just the width
        // selection to fetch back.
        shapes.selected = lines.selected;
        return {IDS_WB_FILL_MODE, OnOff(s->FillMode)};
    }
    return {0, 0};
}

HelpIds ApplyPopupChoice(OptionLists *o, ToolSettings *s, int list, bool left)
{
    if (list < 0 || list >= OPTION_LIST_COUNT)
        return {0, 0};
    OptionList &l = o->lists[list];
    int32_t sel = l.selected;
    if (sel < 0 || uint32_t(sel) >= l.count)
        return {0, 0};
    switch (list) {
    case LIST_FONTS:
    case LIST_SIZES:
        // SelectedItem returns the first mark it finds, so an old one at a lower index would win
        // if it stayed. Font and size are kept only in these marks, not in ToolSettings.
        std::memset(l.marks, 0, sizeof(l.marks));
        l.marks[sel] = 1;
        return list == LIST_FONTS ? HelpIds{IDS_WB_FONT_SET, uint32_t(IDS_WB_FONT_BASE + sel)}
                                  : HelpIds{IDS_WB_FONT_SIZE_SET, uint32_t(IDS_WB_SIZE_BASE + sel)};
    case LIST_COLOURS:
        if (left) {
            s->LeftColour = uint8_t(sel);
            return {IDS_WB_LEFT_COLOUR, 0};
        }
        s->RightColour = uint8_t(sel);
        return {IDS_WB_RIGHT_COLOUR, 0};
    case LIST_CLEAR:
        if (sel == ITEM_WARN_ON_CLEAR) {
            s->WarnOnClear = !s->WarnOnClear;
            return {IDS_WB_WARN_CLEAR, OnOff(s->WarnOnClear)};
        }
        s->ColourClearing = !s->ColourClearing;
        return {IDS_WB_COLOUR_CLEARING, OnOff(s->ColourClearing)};
    case LIST_STYLES: {
        l.marks[sel] ^= 1;
        if (sel == 0) {
            l.marks[1] = l.marks[2] = l.marks[3] = 0;
            s->TextStyle = 0;
        } else {
            l.marks[0] = 0;
            uint8_t bit = uint8_t(1 << (sel - 1));
            if (l.marks[sel])
                s->TextStyle |= bit;
            else
                s->TextStyle &= uint8_t(~bit);
        }
        // Turning off the last style brings plain back. Pressing plain while it is marked ends
        // here too, since the flip above has just cleared it.
        if (!l.marks[1] && !l.marks[2] && !l.marks[3]) {
            l.marks[0] = 1;
            s->TextStyle = 0;
        }
        // Zeroing the style also dropped the background bit, so it is put back from the text
        // list's mark: with italic on a background, picking plain takes TextStyle from 130 to 0 to
        // 128.
        if (o->lists[LIST_TEXT].marks[ITEM_TEXT_BACKGROUND])
            s->TextStyle |= STYLE_BACKGROUND;
        return {IDS_WB_FONT_STYLE_SET, uint32_t(IDS_WB_STYLE_BASE + sel)};
    }
    default: return {0, 0};
    }
}

HelpIds DrawHint(const ToolSettings &s)
{
    // Trails alters the hint for lines and shapes, Fill for shapes alone; the pencil shares the
    // default with unknown tools.
    switch (s.CurrentTool) {
    case TOOL_TEXT: return {IDS_WB_HINT_TEXT, 0};
    case TOOL_BRUSH: return {IDS_WB_HINT_DRAW, IDS_WB_HINT_BRUSH};
    case TOOL_LINE: return {IDS_WB_HINT_DRAW, s.TrailsMode ? uint32_t(IDS_WB_HINT_LINES) : IDS_WB_HINT_LINE};
    case TOOL_RECTANGLE:
        return {IDS_WB_HINT_DRAW, uint32_t(s.TrailsMode ? (s.FillMode ? IDS_WB_HINT_RECTS_FILLED : IDS_WB_HINT_RECTS_OUTLINE)
                                                        : (s.FillMode ? IDS_WB_HINT_RECT_FILLED : IDS_WB_HINT_RECT_OUTLINE))};
    case TOOL_ELLIPSE:
        return {IDS_WB_HINT_DRAW,
                uint32_t(s.TrailsMode ? (s.FillMode ? IDS_WB_HINT_ELLIPSES_FILLED : IDS_WB_HINT_ELLIPSES_OUTLINE)
                                      : (s.FillMode ? IDS_WB_HINT_ELLIPSE_FILLED : IDS_WB_HINT_ELLIPSE_OUTLINE))};
    default: return {IDS_WB_HINT_DRAW, IDS_WB_HINT_PENCIL};
    }
}

} // namespace wb
