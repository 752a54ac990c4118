// The arithmetic and the zones of the file transfer progress pop-up.
#pragma once

#include <cstdint>

enum : int {
    POPUP_WIDTH = 227,
    POPUP_HEIGHT = 205,
    POPUP_BAR_WIDTH = 191,
    POPUP_TEXT_MAX = 18, // characters of the peer and file texts shown
};

// The integer part of done / total * 100 (0 while total is 0).  More done
// than announced shows as 100: the pop-up never draws past its box.
int ProgressPercent(uint32_t done, uint32_t total);
// Pixels of the progress bar, 0 to 191, by the same rule.
int ProgressBarWidth(uint32_t done, uint32_t total);
// Digits of the percentage as the pop-up right-aligns it: 1, 2 or 3.
int PercentDigits(int percent);

enum PopupZone {
    ZONE_FRAME,   // drag, open-hand cursor
    ZONE_PERCENT, // nothing, percent cursor
    ZONE_HIDE,    // minimise
    ZONE_CANCEL,  // cancel the transfer
    ZONE_BODY,    // drag
};
// The zone under a client point, tested in the order above.
PopupZone PopupZoneAt(int x, int y);
