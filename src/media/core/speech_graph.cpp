// The geometry of the pitch-and-speed picker.
#include "media/core/speech_graph.h"

GraphRect GraphPlot(int32_t width, int32_t height)
{
    GraphRect r;
    r.left = width - 240;
    r.top = 7;
    r.right = r.left + 233;
    r.bottom = height - 25;
    return r;
}

bool GraphPlotContains(const GraphRect &plot, int32_t x, int32_t y)
{
    return x >= plot.left && x <= plot.right && y >= plot.top && y <= plot.bottom;
}

void GraphPixelToValue(const GraphRect &plot, const GraphAxes &axes, int32_t px, int32_t py, int32_t *vx,
                       int32_t *vy)
{
    // A plot squeezed to nothing by a tiny control has no scale: its one
    // column and row are the minimum.
    double w = (double)plot.right - plot.left;
    double h = (double)plot.bottom - plot.top;
    *vx = w > 0 ? (int32_t)(((double)px - plot.left) / w * axes.xMax) : 0;
    *vy = h > 0 ? (int32_t)(((double)plot.bottom - py) / h * axes.yMax) : 0;
}

void GraphValueToPixel(const GraphRect &plot, const GraphAxes &axes, int32_t vx, int32_t vy, int32_t *px,
                       int32_t *py)
{
    double w = (double)plot.right - plot.left;
    double h = (double)plot.bottom - plot.top;
    *px = axes.xMax ? (int32_t)(plot.left + (double)vx / axes.xMax * w) : plot.left;
    *py = axes.yMax ? (int32_t)(plot.bottom - (double)vy / axes.yMax * h) : plot.bottom;
}
