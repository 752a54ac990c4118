#include "transfer/core/xfer_popup_core.h"

namespace {

int ScaledShare(uint32_t done, uint32_t total, int scale)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return scale;
    return (int)((double)done / (double)total * scale);
}

bool Inside(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

} // namespace

int ProgressPercent(uint32_t done, uint32_t total)
{
    return ScaledShare(done, total, 100);
}

int ProgressBarWidth(uint32_t done, uint32_t total)
{
    return ScaledShare(done, total, POPUP_BAR_WIDTH);
}

int PercentDigits(int percent)
{
    return percent < 10 ? 1 : percent < 100 ? 2 : 3;
}

PopupZone PopupZoneAt(int x, int y)
{
    if (x < 5 || x > 222 || y < 5 || y > 200)
        return ZONE_FRAME;
    if (Inside(x, y, 97, 161, 136, 183))
        return ZONE_PERCENT;
    if (Inside(x, y, 14, 155, 72, 191))
        return ZONE_HIDE;
    if (Inside(x, y, 156, 153, 213, 193))
        return ZONE_CANCEL;
    return ZONE_BODY;
}
