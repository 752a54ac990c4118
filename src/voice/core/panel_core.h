// The arithmetic of the voice panel and its level meters: the hit zones,
// the slider positions, and the meter's spreading of a burst of levels
// over its ticks.
#pragma once

#include <cstdint>

struct PanelRect {
    int left, top, right, bottom; // each edge included
};

enum {
    PANEL_WIDTH = 306,
    PANEL_HEIGHT = 208,
    PANEL_ZONE_COUNT = 12,
    ZONE_TALK = 1,
    ZONE_THRESHOLD = 2,
    ZONE_REPLAY = 3,
    ZONE_DUPLEX = 4,
    ZONE_FULL_MARK = 5,
    ZONE_RESOLUTION = 6,
    ZONE_HIGH_MARK = 7,
    ZONE_HANGUP = 8,
    ZONE_HANGUP_IMAGE = 9,
    ZONE_HELP = 10,
    ZONE_HELP_IMAGE = 11,
    ZONE_VOLUME = 12,
};

// Zone n (1-12).
PanelRect PanelZone(int zone);
// The first zone holding the point, 0 for none.
int PanelZoneAt(int x, int y);

// The threshold knob's left edge for a threshold 0-127.
int ThresholdKnobX(uint32_t threshold);
// The knob's position for a pointer x, held to 47-218.
int KnobXForPointer(int pointerX);
// The threshold a knob position stands for (0-125).
uint32_t ThresholdForKnob(int knobX);
// The volume bar's height for a volume 0-65535 (0-112).
int VolumeBarHeight(uint32_t volume);
// The bar top for a pointer y (68-180), and the volume it stands for.
int VolumeTopForPointer(int pointerY);
uint32_t VolumeForTop(int top);

// A level meter's state.
struct LevelMeterState {
    int32_t minimum;
    int32_t valuesThisPeriod;
    int32_t queue[16];
    int32_t queueCount;
    int32_t feedIndex;
    int32_t position; // bar end, pixels
    int32_t painted;
    int32_t height;
    int32_t width;
    int32_t marker; // -1 for none
    int32_t maximum;
};
void InitLevelMeter(LevelMeterState *m, int width, int height, int minimum, int maximum, int marker);
void AddLevel(LevelMeterState *m, int value);
// One 200-ms tick: a queued level is shown when none came in this period;
// the period ends.
void TickLevelMeter(LevelMeterState *m);
// Holds the marker to minimum..maximum; returns it.
int SetMeterMarker(LevelMeterState *m, int value);
// The marker's x, or -1.
int MeterMarkerX(const LevelMeterState *m);
