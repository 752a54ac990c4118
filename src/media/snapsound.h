// The SnapSound panel's state, shared by the panel's windows and its sound
// menu.  One record exists while the panel is open; every panel window
// holds it in its window long 0.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/helpers.h"

struct SnapSoundPanel {
    HWND owner;       // the main window: owner of the help request
    HWND hidden;      // the MVSnapSound owner pop-up
    HWND left, right; // the slider parts
    HWND list;
    HWND upperCap, lowerCap;
    HWND menu;

    std::vector<std::string> names; // every row, built-in sounds first
    int totalRows, maxRows, visibleRows;
    int topRow;      // 1-based
    int sliderRow;   // 1-based within the visible rows
    int pressedZone; // ZONE_*

    bool dragging, moving, menuShown, timerRunning;
    POINT pressPoint;      // screen
    int pressSliderTop;    // the slider's top at the press, screen
    RECT pressRects[6];    // the panel's windows at an end cap's press

    // The sound menu and SnapTransfer.
    std::string currentSound; // the [SOUNDS] key of the menu's row
    int hoveredItem;

    SkinPalette skin;
    HBITMAP mainBitmap, buttonsBitmap, rightBitmap, endsBitmap, popMenuBitmap;
    HDC memory;
    HFONT listFont, menuFont;
    HCURSOR moveCursor;
};

enum { SNAP_TIMER_AUTOSCROLL = 7 };

// WM_CREATE of a panel or drag window: the record handed over as the
// creation parameter goes into window long 0.  True for WM_CREATE.
bool StoreCreateParam(HWND hwnd, UINT msg, LPARAM lParam);

// The open panel's record, or none.
SnapSoundPanel *OpenSnapSoundPanel();

// The row names again from the settings file (SOUND_COUNT + 8 rows).
void LoadSnapSoundNames(SnapSoundPanel *panel);
// Draws the bitmap's part at (sx, sy) of w x h at (dx, dy) through the
// panel's palette.
void DrawSnapSkin(SnapSoundPanel *panel, HDC dc, HBITMAP bitmap, int dx, int dy, int w, int h, int sx, int sy);
// A palette-matched colour of the panel.
COLORREF SnapColor(int r, int g, int b);

// The sound menu (sound_menu.cpp).
LRESULT CALLBACK SoundMenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void OpenSoundMenu(SnapSoundPanel *panel, int listIndex, POINT screen);
void HideSoundMenu(SnapSoundPanel *panel);
