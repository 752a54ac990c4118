#include "voice/core/panel_core.h"

#include <gtest/gtest.h>

TEST(VoicePanelGeometry, PointsFallIntoTheFirstZoneThatHoldsThem)
{
    const struct {
        int x, y, zone;
    } cases[] = {
        {14, 20, ZONE_TALK},       {38, 78, ZONE_TALK},       {39, 78, 0},
        {47, 61, ZONE_THRESHOLD},  {235, 85, ZONE_THRESHOLD}, {20, 150, ZONE_REPLAY},
        {30, 195, ZONE_DUPLEX},    {240, 195, ZONE_RESOLUTION}, // the marks draw only
        // Beside the buttons lie the image zones, which take no click.
        {252, 51, ZONE_HANGUP},    {252, 53, ZONE_HANGUP_IMAGE}, {290, 60, ZONE_HELP},
        {300, 60, ZONE_HELP_IMAGE}, {250, 100, ZONE_VOLUME},
        {0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.zone, PanelZoneAt(c.x, c.y)) << c.x << "," << c.y;
}

TEST(VoicePanelGeometry, SlidersMapPositionsToValues)
{
    EXPECT_EQ(220, ThresholdKnobX(127));
    EXPECT_EQ(47, ThresholdKnobX(0));
    EXPECT_EQ(220, ThresholdKnobX(500)); // held to 127
    EXPECT_EQ(218, KnobXForPointer(1000));
    EXPECT_EQ(47, KnobXForPointer(-5));
    EXPECT_EQ(125u, ThresholdForKnob(KnobXForPointer(227))); // the track's right end
    EXPECT_EQ(0u, ThresholdForKnob(47));
    EXPECT_EQ(112, VolumeBarHeight(65535));
    EXPECT_EQ(0, VolumeBarHeight(0));
    EXPECT_EQ(65535u, VolumeForTop(VolumeTopForPointer(0)));
    EXPECT_EQ(0u, VolumeForTop(VolumeTopForPointer(400)));
    EXPECT_EQ(32767u, VolumeForTop(124));
}

TEST(LevelMeterState, ABurstShowsItsFirstValueThenSpreadsTheRestThenFalls)
{
    LevelMeterState m;
    InitLevelMeter(&m, 173, 23, 0, 127, -1);
    for (int v : {127, 64, 32, 300})
        AddLevel(&m, v);
    EXPECT_EQ(173, m.position);
    const int expected[] = {173, 87, 43, 173, 0, 0};
    // The first tick ends the burst's period; each later tick shows one
    // queued level, then the emptied places bring the bar down.
    for (int tick = 0; tick < 6; tick++) {
        TickLevelMeter(&m);
        EXPECT_EQ(expected[tick], m.position) << "tick " << tick;
    }
    // Levels above the maximum show a full bar, below the minimum none.
    AddLevel(&m, 256);
    EXPECT_EQ(173, m.position);
    TickLevelMeter(&m);
    TickLevelMeter(&m);
    AddLevel(&m, -5);
    EXPECT_EQ(0, m.position);
}

TEST(LevelMeterState, TheMarkerIsHeldToTheRangeAndPlacedAcrossTheWidth)
{
    LevelMeterState m;
    InitLevelMeter(&m, 173, 23, 0, 127, 6);
    EXPECT_EQ(8, MeterMarkerX(&m));
    EXPECT_EQ(127, SetMeterMarker(&m, 200));
    EXPECT_EQ(173, MeterMarkerX(&m));
    EXPECT_EQ(0, SetMeterMarker(&m, -3));
    LevelMeterState none;
    InitLevelMeter(&none, 173, 23, 0, 127, -1);
    EXPECT_EQ(-1, MeterMarkerX(&none));
}
