/*
 * Computes the status bar's geometry, the activity light's state and the colour matches without
 * calling Windows. The caller keeps the activity bits: StatusAddActivity collects events in them,
 * and each StatusActivityTick turns them into a light.
 */
#include "shell/core/statusbar_core.h"

void StatusLayout(int clientWidth, int b, bool mainBar, StatusGeometry *g)
{
    int iconRoom = mainBar ? 8 * b + STATUS_ICON_WIDTH : 0;
    // With b = 1 and a main bar 600 wide, the text gets 600 - 18 - 20 - 40 = 522, the icon starts
    // at 530 and the light at 553.
    int w = clientWidth - 18 * b - iconRoom - 40;
    if (w < 9 * b)
        w = 9 * b;
    g->textWidth = w;
    g->textX = 11 * b;
    g->textY = 4 * b;
    g->iconX = 8 * b + w;
    g->iconY = 7 * b;
    g->lightX = mainBar ? 17 * b + w + 14 : 9 * b + w + 1;
    g->lightY = 7 * b;
}

int StatusBarHeight(int b, int charHeight, int externalLeading)
{
    return 7 * b + charHeight + externalLeading;
}

bool StatusIconHit(const StatusGeometry &g, int x, int y)
{
    return x >= g.iconX && x <= g.iconX + STATUS_ICON_WIDTH && y >= g.iconY &&
           y <= g.iconY + STATUS_ICON_HEIGHT;
}

uint32_t StatusAddActivity(uint32_t bits, uint32_t what)
{
    return bits | (what & 3);
}

uint32_t StatusActivityTick(uint32_t bits, int *light)
{
    if (bits == 0) {
        *light = -1;
        return 0;
    }
    // Bits 1 light 1 and become 0x10000; the next tick draws 0 and clears them, and later ticks
    // draw nothing.
    uint32_t pending = bits & 3;
    *light = (int)pending;
    return pending << 16;
}

StatusFit StatusFitColor(uint8_t red, uint8_t green, uint8_t blue)
{
    struct Match {
        uint8_t r, g, b;
        StatusFit fit;
    };
    static const Match kMatches[] = {
        {0, 0, 0, FIT_BUTTON_TEXT},          {128, 128, 128, FIT_BUTTON_SHADOW},
        {192, 192, 192, FIT_BUTTON_FACE},    {255, 255, 255, FIT_BUTTON_HIGHLIGHT},
        {0, 0, 255, FIT_SELECTION},          {255, 0, 255, FIT_WINDOW},
    };
    for (const Match &m : kMatches)
        if (m.r == red && m.g == green && m.b == blue)
            return m.fit;
    return FIT_KEEP;
}
