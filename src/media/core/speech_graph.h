// The geometry of the pitch-and-speed picker: its plot inside the control
// and the conversions between client pixels and axis values.  Floating
// point, each result cut toward zero.
#pragma once

#include <cstdint>

struct GraphRect {
    int32_t left, top, right, bottom;
};

struct GraphAxes {
    int32_t xMax, yMax;
};

// The plot of a control of this size: 233 pixels wide at its right, 7 from
// the top, 25 above the bottom (room for the labels).
GraphRect GraphPlot(int32_t width, int32_t height);

// Edges count as inside.
bool GraphPlotContains(const GraphRect &plot, int32_t x, int32_t y);

// Values run from 0 at the left and bottom to the maximum at the right and top.
void GraphPixelToValue(const GraphRect &plot, const GraphAxes &axes, int32_t px, int32_t py, int32_t *vx,
                       int32_t *vy);
void GraphValueToPixel(const GraphRect &plot, const GraphAxes &axes, int32_t vx, int32_t vy, int32_t *px,
                       int32_t *py);
