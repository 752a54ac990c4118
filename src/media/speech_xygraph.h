// The xyGraph control: picks a point (two values) on a plot with two axes,
// and tells its parent about each new point with UM_XYGRAPHCHANGED
// (lParam: MAKELONG(x value, y value)).
#pragma once

#include <windows.h>

#include <cstdint>

#include "media/core/speech_graph.h"

enum { XYGRAPH_LABEL_SIZE = 16 };

struct XyGraph {
    GraphRect plot;        // client pixels
    HWND window;
    HWND parent;
    int32_t xMin, yMin, xMax, yMax;
    int32_t height, width;
    int32_t xValue, yValue;
    char xLabel[XYGRAPH_LABEL_SIZE];
    char yLabel[XYGRAPH_LABEL_SIZE];
    POINT previous, current; // client pixels
    RECT valueBox;
};

// A visible child of parent at the place given; none when its window
// cannot be made.
XyGraph *CreateXyGraph(HWND parent, int x, int y, int width, int height, int xMin, int yMin, int xMax, int yMax,
                       int xValue, int yValue, const char *xLabel, const char *yLabel);
// Destroys the window and frees the object; clears the pointer.
void DestroyXyGraph(XyGraph **graph);
BOOL RegisterXyGraphClass();
