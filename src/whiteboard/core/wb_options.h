// The option lists of the WhiteSlate (brush shapes, widths, switches,
// fonts, sizes, styles, colours, clear options and the symbol key), their
// hot zones, and what a choice sets and says.  No Windows here: the help
// texts come back as string-table ids for the window code to show.
#pragma once

#include <cstdint>

#include "whiteboard/core/draw_history.h"

namespace wb {

enum : int {
    LIST_SHAPES = 0,
    LIST_BRUSHES = 1,
    LIST_LINES = 2,
    LIST_FONTS = 3,
    LIST_SIZES = 4,
    LIST_TEXT = 5,
    LIST_COLOURS = 6,
    LIST_CLEAR = 7,
    LIST_STYLES = 8,
    LIST_KEY = 9,
    OPTION_LIST_COUNT = 10,
    MAX_LIST_ITEMS = 16,
    NO_ITEM = 255,
};

// Items of the lists that are not plain values.
enum : int {
    ITEM_TRAILS = 4,
    ITEM_FILL = 5,
    ITEM_TEXT_BACKGROUND = 0,
    ITEM_MENU_FONT = 1,
    ITEM_MENU_SIZE = 2,
    ITEM_MENU_STYLE = 3,
    ITEM_WARN_ON_CLEAR = 0,
    ITEM_COLOUR_CLEARING = 1,
};

enum : uint8_t { STYLE_BOLD = 1, STYLE_ITALIC = 2, STYLE_UNDERLINE = 4, STYLE_BACKGROUND = 128 };

struct OptionList {
    uint32_t count;
    int32_t selected; // -1 none
    Rect items[MAX_LIST_ITEMS];
    uint32_t marks[MAX_LIST_ITEMS];
    uint16_t width, height;
};

struct OptionLists {
    OptionList lists[OPTION_LIST_COUNT];
};

// The local user's drawing settings; they live for the run.
struct ToolSettings {
    uint8_t CurrentTool;
    uint8_t LeftColour, RightColour;
    uint8_t FillMode, TrailsMode, TextStyle;
    uint8_t WarnOnClear, ColourClearing;
    uint8_t penWidth; // the width last chosen, in pixels
};

void DefaultToolSettings(ToolSettings *s);
void MakeOptionLists(OptionLists *o);
// The switches and styles outlive the lists: new lists show them as they
// are, so that a mark never contradicts the setting it stands for.
void MarkKeptSettings(OptionLists *o, const ToolSettings &s);

// The item under a point of the window that shows the list, -1 for none.
int HitItem(const OptionList &list, int x, int y);
// The first marked item, NO_ITEM when none is.
uint32_t SelectedItem(const OptionList &list);
// The list the option strip shows for a tool.
int ToolList(uint8_t tool);
uint8_t PenWidthOf(int index);

struct HelpIds {
    uint32_t id1, id2;
};

// A press on the option strip, with the tool list's selected item set.
HelpIds ApplyOption(OptionLists *o, ToolSettings *s);
// A release in the open pop-up list (left: the left button was released).
HelpIds ApplyPopupChoice(OptionLists *o, ToolSettings *s, int list, bool left);
// The help-line hint of the drawing area for the current settings.
HelpIds DrawHint(const ToolSettings &s);

} // namespace wb
