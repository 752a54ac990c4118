// The text form of a window placement (settings keys WINDOW, CONF_WINDOW):
// "left top width height show", decimal, single spaces.
#pragma once

#include <cstddef>

struct WindowPlacementText {
    long left, top, width, height;
};

// Reads the first four fields (each an optional minus sign and digits up to
// the first other character).  Well-formed only when a fifth field of at
// least one character follows the fourth; the show field is not used.
// value is at most 24 characters as read from the file.
bool ParsePlacement(const char *value, WindowPlacementText *out);

// Writes the five fields into dst (capacity cap).
void FormatPlacement(char *dst, size_t cap, const WindowPlacementText &p, int show);
