/*
 * Maps pointer positions on the voice panel to zones, knob positions and values, and runs a level
 * meter. The slider functions are plain arithmetic in pixels and keep no state. The meter works on
 * a LevelMeterState that InitLevelMeter must fill first; AddLevel shows or queues levels as they
 * arrive, and TickLevelMeter closes each period and plays the queue out.
 */
#include "voice/core/panel_core.h"

namespace {

const PanelRect Zones[PANEL_ZONE_COUNT] = {
    {14, 20, 38, 78},    {47, 61, 235, 85},  {14, 111, 38, 169}, {14, 188, 129, 202},
    {26, 189, 61, 201},  {156, 189, 289, 202}, {231, 189, 289, 202}, {252, 8, 297, 51},
    {252, 8, 297, 54},   {278, 53, 299, 86}, {278, 52, 301, 89}, {245, 68, 277, 179},
};

int Hold(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

PanelRect PanelZone(int zone)
{
    if (zone < 1 || zone > PANEL_ZONE_COUNT)
        return {0, 0, -1, -1};
    return Zones[zone - 1];
}

int PanelZoneAt(int x, int y)
{
    // The order of the table decides where zones overlap: (30, 195) lies in zones 4 and 5 and
    // gives 4.
    for (int i = 0; i < PANEL_ZONE_COUNT; i++)
        if (x >= Zones[i].left && x <= Zones[i].right && y >= Zones[i].top && y <= Zones[i].bottom)
            return i + 1;
    return 0;
}

int ThresholdKnobX(uint32_t threshold)
{
    if (threshold > 127)
        threshold = 127;
    return 47 + int(threshold * 173 / 127);
}

int KnobXForPointer(int pointerX)
{
    return Hold(pointerX - 8, 47, 218);
}

uint32_t ThresholdForKnob(int knobX)
{
    // Truncation can lose a unit on the way back: threshold 64 puts the knob at 134, which reads
    // as 63.
    double t = double(Hold(knobX, 47, 218) - 47) * 127.0 / 173.0;
    return uint32_t(t);
}

int VolumeBarHeight(uint32_t volume)
{
    return Hold(int(uint64_t(volume) * 112 / 65535), 0, 112);
}

int VolumeTopForPointer(int pointerY)
{
    return Hold(pointerY, 68, 180);
}

uint32_t VolumeForTop(int top)
{
    double v = double(180 - Hold(top, 68, 180)) * 65535.0 / 112.0;
    return uint32_t(v);
}

void InitLevelMeter(LevelMeterState *m, int width, int height, int minimum, int maximum, int marker)
{
    *m = {};
    m->width = width;
    m->height = height;
    m->minimum = minimum;
    m->maximum = maximum > minimum ? maximum : minimum + 1;
    m->marker = marker < 0 ? -1 : Hold(marker, m->minimum, m->maximum);
}

void AddLevel(LevelMeterState *m, int value)
{
    value = Hold(value, m->minimum, m->maximum);
    if (m->valuesThisPeriod == 1) {
        // TickLevelMeter reads all 16 slots whatever queueCount says, so old levels must be
        // zeroed.
        for (int i = 0; i < 16; i++)
            m->queue[i] = 0;
        m->queueCount = 0;
    }
    if (m->valuesThisPeriod == 0) {
        m->position = int32_t(double(value) / double(m->maximum) * double(m->width));
    } else {
        if (m->queueCount < 16)
            m->queue[m->queueCount++] = value;
        m->feedIndex = 0;
    }
    m->valuesThisPeriod++;
}

void TickLevelMeter(LevelMeterState *m)
{
    // Levels 5, 9 and 7 within one period show 5 at once; if no more arrive, the next tick just
    // ends the period and the two after it show 9 and 7.
    if (m->valuesThisPeriod == 0) {
        int value = 0;
        if (m->feedIndex < 16)
            value = m->queue[m->feedIndex++];
        AddLevel(m, value);
    }
    // Must follow AddLevel, which counts the fed level; otherwise the next real one would be
    // queued instead of shown.
    m->valuesThisPeriod = 0;
}

int SetMeterMarker(LevelMeterState *m, int value)
{
    m->marker = Hold(value, m->minimum, m->maximum);
    return m->marker;
}

int MeterMarkerX(const LevelMeterState *m)
{
    if (m->marker < 0)
        return -1;
    return int(double(m->width) / double(m->maximum) * double(m->marker));
}
