// The sixteen colours that every coloured thing of the program indexes:
// text panes, the toolbar palette, the conference panes and the whiteboard.
// A text colour is one byte: the low nibble the text colour, the high
// nibble the background.
#pragma once

#include <cstdint>

struct ColorRgb {
    uint8_t red, green, blue;
};

enum : int { COLOR_TABLE_SIZE = 16 };

inline constexpr ColorRgb ColorTable[COLOR_TABLE_SIZE] = {
    {0, 0, 0},       {191, 0, 0},     {0, 191, 0},   {191, 191, 0},
    {0, 0, 191},     {191, 0, 191},   {0, 191, 191}, {128, 128, 128},
    {255, 255, 255}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {192, 192, 192},
};

// Black text on white: where a peer pane starts and LAST_COLORS defaults.
enum : uint8_t { START_TEXT_COLOR = 128 };

inline constexpr int TextColorIndex(uint8_t colour) { return colour & 15; }
inline constexpr int BackColorIndex(uint8_t colour) { return (colour >> 4) & 15; }
