// The Windows-free part of the status bar: its geometry, the activity
// light's bits and the fitting of its bitmaps' colours to the user's
// colour scheme.
#pragma once

#include <cstdint>

// The places of the bar's fields, from the system's border height b and
// the client width.  The main bar has the answering-machine icon.
struct StatusGeometry {
    int textWidth; // the text field
    int textX;     // where the text starts
    int textY;
    int iconX;     // the answering-machine icon (main bar only)
    int iconY;
    int lightX;    // the activity light
    int lightY;
};
void StatusLayout(int clientWidth, int b, bool mainBar, StatusGeometry *g);
// The bar's height from the border height and the font's measures.
int StatusBarHeight(int b, int charHeight, int externalLeading);
// A click inside the icon (both ends included).
bool StatusIconHit(const StatusGeometry &g, int x, int y);

enum {
    STATUS_ICON_WIDTH = 12,
    STATUS_ICON_HEIGHT = 10,
    STATUS_LIGHT_WIDTH = 36,
    STATUS_LIGHT_HEIGHT = 10,
    STATUS_TEXT_MAX = 255,
};

// Activity bits: low 16 bits pending (1 sent, 2 received), high 16 bits
// the state last shown.
uint32_t StatusAddActivity(uint32_t bits, uint32_t what);
// One 200-ms tick: returns the bits to keep; *light is the light to draw
// (0 idle, 1 sending, 2 receiving, 3 both) or -1 when nothing is drawn.
uint32_t StatusActivityTick(uint32_t bits, int *light);

// The system colour that replaces a colour of the bar's bitmaps, or
// FIT_KEEP for colours that stay.
enum StatusFit {
    FIT_KEEP = -1,
    FIT_BUTTON_TEXT,
    FIT_BUTTON_SHADOW,
    FIT_BUTTON_FACE,
    FIT_BUTTON_HIGHLIGHT,
    FIT_SELECTION,
    FIT_WINDOW,
};
StatusFit StatusFitColor(uint8_t red, uint8_t green, uint8_t blue);
