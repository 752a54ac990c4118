// What the toolbar and the status bar share.
#pragma once

#include <windows.h>

// Spans the bar across its parent's client width plus two border widths,
// at y (or at the bottom when atBottom), with the given height.  Nothing
// moves when the bar is already there, so WM_SIZE cannot recurse.
void PlaceBarInParent(HWND bar, BOOL atBottom, int height);
