// The pitch-and-speed picker's plot and conversions.
#include "media/core/speech_graph.h"

#include <gtest/gtest.h>

namespace {

TEST(SpeechGraph, PlotSitsAtTheRightOfTheControl)
{
    GraphRect p = GraphPlot(300, 200);
    EXPECT_EQ(60, p.left);
    EXPECT_EQ(7, p.top);
    // Right and bottom are edge positions, so the plot spans 293 - 60 = 233 by 175 - 7 = 168
    // pixels, the divisors in the conversions below.
    EXPECT_EQ(293, p.right);
    EXPECT_EQ(175, p.bottom);
}

TEST(SpeechGraph, EdgesGiveTheAxisEnds)
{
    GraphRect p = GraphPlot(300, 200);
    GraphAxes axes = {15, 15};
    struct Case {
        int px, py, vx, vy;
    } cases[] = {
        {293, 7, 15, 15},   // right edge: pitch 15; top: speed 15
        {60, 175, 0, 0},    // left and bottom: 0
        {292, 174, 14, 0},  // one pixel in: cut toward zero
        {176, 91, 7, 7},
    };
    for (const Case &c : cases) {
        int32_t vx, vy;
        GraphPixelToValue(p, axes, c.px, c.py, &vx, &vy);
        EXPECT_EQ(c.vx, vx) << c.px;
        EXPECT_EQ(c.vy, vy) << c.py;
    }
}

TEST(SpeechGraph, ValuesMapBackInsideThePlot)
{
    GraphRect p = GraphPlot(300, 200);
    GraphAxes axes = {15, 15};
    for (int v = 0; v <= 15; v++) {
        int32_t px, py, vx, vy;
        GraphValueToPixel(p, axes, v, v, &px, &py);
        EXPECT_TRUE(GraphPlotContains(p, px, py)) << v;
        GraphPixelToValue(p, axes, px, py, &vx, &vy);
        // A pixel cut toward zero may read back one lower, never higher.
        EXPECT_LE(vx, v);
        EXPECT_GE(vx, v - 1);
        // Screen y grows downwards, so cutting the pixel moves it up and the speed may read one
        // higher, the opposite of pitch.
        EXPECT_LE(vy, v + 1);
        EXPECT_GE(vy, v);
    }
    int32_t px, py;
    GraphValueToPixel(p, axes, 5, 6, &px, &py); // the defaults
    // 137.67 is cut to 137, and the speed below it from 107.8 to 107.
    EXPECT_EQ((int)(60 + 5.0 / 15 * 233), px);
    EXPECT_EQ((int)(175 - 6.0 / 15 * 168), py);
}

TEST(SpeechGraph, OutsideThePlotIsOutside)
{
    GraphRect p = GraphPlot(300, 200);
    EXPECT_TRUE(GraphPlotContains(p, p.left, p.top));
    // Right and bottom belong to the plot, unlike in a Windows RECT; otherwise the value 15 could
    // not be picked.
    EXPECT_TRUE(GraphPlotContains(p, p.right, p.bottom));
    EXPECT_FALSE(GraphPlotContains(p, p.left - 1, p.top));
    EXPECT_FALSE(GraphPlotContains(p, p.right + 1, p.bottom));
    EXPECT_FALSE(GraphPlotContains(p, p.left, p.top - 1));
    EXPECT_FALSE(GraphPlotContains(p, p.left, p.bottom + 1));
}

TEST(SpeechGraph, ADegeneratePlotOrAxisDoesNotDivideByZero)
{
    GraphRect flat = {10, 10, 10, 10};
    // Starting at -1 proves that the zeros below are really written.
    int32_t vx = -1, vy = -1, px, py;
    GraphPixelToValue(flat, {15, 15}, 10, 10, &vx, &vy);
    EXPECT_EQ(0, vx);
    EXPECT_EQ(0, vy);
    // With both axis ends at 0, any value falls on the origin, the lower left corner.
    GraphValueToPixel(GraphPlot(300, 200), {0, 0}, 3, 3, &px, &py);
    EXPECT_EQ(60, px);
    EXPECT_EQ(175, py);
}

} // namespace
