// The xyGraph picker of the speech settings: one press on the plot picks a
// point, which the parent hears of at once.
#include <cstdio>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "media/speech_xygraph.h"

namespace {

// Draws a small plot with a round marker and turns a mouse press on it into a pair of values.
// CreateXyGraph fills the object and hands it over as the creation parameter; WM_CREATE stores it
// in the window, where painting and presses find it through GraphOf. A press moves the marker,
// invalidates only what changed and sends the values to the parent. RegisterXyGraphClass must have
// run before the first graph is created.
const char kLabelFace[] = "Arial";
constexpr int kMarkerRadius = 6;  // the point's circle is 12 pixels across
constexpr int kMarkerRepaint = 7; // the area repainted around a point

// Gives null before WM_CREATE has stored the object and after DestroyXyGraph has cleared the slot,
// so callers test the result.
XyGraph *GraphOf(HWND hwnd)
{
    return (XyGraph *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

// Escapement is in tenths of a degree, counterclockwise: 900 makes text read upwards. The caller
// owns the font and must delete it.
HFONT MakeLabelFont(int height, int weight, int escapement)
{
    return CreateFontA(height, 0, escapement, escapement, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kLabelFace);
}

// The painter sets TA_CENTER, so x is the middle of the number, not its left edge.
void DrawNumber(HDC dc, int x, int y, int value)
{
    char text[16];
    int n = std::snprintf(text, sizeof(text), "%d", value);
    TextOutA(dc, x, y, text, n);
}

void InvalidateMarker(HWND hwnd, POINT p)
{
    // A RECT leaves out its right and bottom edges, hence the + 1: a point at x = 50 gives 43 to
    // 58, which repaints pixels 43 to 57.
    RECT r = {p.x - kMarkerRepaint, p.y - kMarkerRepaint, p.x + kMarkerRepaint + 1, p.y + kMarkerRepaint + 1};
    InvalidateRect(hwnd, &r, TRUE);
}

// Paints from back to front: plot, axis ticks, marker, texts. The class has CS_OWNDC, so whatever
// stays selected in the DC would still be there at the next paint; pen, brush, font and alignment
// are therefore put back.
void PaintXyGraph(HDC dc, const XyGraph *g)
{
    const GraphRect &p = g->plot;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Rectangle stops one pixel short of right and bottom; with the + 1 the border lies on the
    // plot's own last pixels.
    Rectangle(dc, p.left, p.top, p.right + 1, p.bottom + 1);
    int midY = (p.top + p.bottom) / 2;
    int midX = (p.left + p.right) / 2;
    // LineTo omits its end point, so each tick is five pixels long and centred on the border.
    MoveToEx(dc, p.left - 2, midY, nullptr);
    LineTo(dc, p.left + 3, midY);
    MoveToEx(dc, midX, p.bottom - 2, nullptr);
    LineTo(dc, midX, p.bottom + 3);

    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, g->current.x - kMarkerRadius, g->current.y - kMarkerRadius, g->current.x + kMarkerRadius,
            g->current.y + kMarkerRadius);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
    HFONT small = MakeLabelFont(10, FW_NORMAL, 0);
    HFONT oldFont = (HFONT)SelectObject(dc, small);
    DrawNumber(dc, p.left - 10, 4, g->yMax);
    DrawNumber(dc, p.left - 12, p.bottom - 12, g->yMin);
    DrawNumber(dc, p.left + 5, p.bottom + 1, g->xMin);
    DrawNumber(dc, p.right - 10, p.bottom + 1, g->xMax);

    HFONT value = MakeLabelFont(13, FW_NORMAL, 0);
    SelectObject(dc, value);
    char text[32];
    int n = std::snprintf(text, sizeof(text), "(%d,%d)", (int)g->xValue, (int)g->yValue);
    // Half of the box's 60 pixels, which centres the text. A press invalidates only this box for
    // the new values, so the text must stay inside it.
    TextOutA(dc, g->valueBox.left + 30, g->valueBox.top, text, n);

    HFONT title = MakeLabelFont(13, 500, 0);
    SelectObject(dc, title);
    TextOutA(dc, midX, p.bottom + 10, g->xLabel, lstrlenA(g->xLabel));
    HFONT turned = MakeLabelFont(13, 500, 900);
    SelectObject(dc, turned);
    TextOutA(dc, p.left - 30, midY, g->yLabel, lstrlenA(g->yLabel));

    // The old font goes back first, because a font must not be deleted while it is selected in a
    // DC.
    SelectObject(dc, oldFont);
    DeleteObject(small);
    DeleteObject(value);
    DeleteObject(title);
    DeleteObject(turned);
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// A result of -1 makes CreateWindowExA fail, and CreateXyGraph then frees the object.
LRESULT XyGraphOnCreate(HWND hwnd, const CREATESTRUCTA *create)
{
    XyGraph *g = (XyGraph *)create->lpCreateParams;
    if (!g)
        return -1;
    g->window = hwnd;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)g);
    return 0;
}

void XyGraphOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    // Called even without a graph: BeginPaint validates the window, and without it WM_PAINT would
    // keep coming.
    HDC dc = BeginPaint(hwnd, &ps);
    if (XyGraph *g = GraphOf(hwnd))
        PaintXyGraph(dc, g);
    EndPaint(hwnd, &ps);
}

// Held down, the button keeps the cursor on the plot, so a drag that
// strays cannot end on a control the user did not mean.
void ConfineCursorToPlot(HWND hwnd, const XyGraph *g)
{
    // ClipCursor takes screen coordinates and excludes the right and bottom edges, so the + 1
    // keeps the plot's last pixels reachable.
    POINT corners[2] = {{g->plot.left, g->plot.top}, {g->plot.right + 1, g->plot.bottom + 1}};
    MapWindowPoints(hwnd, nullptr, corners, 2);
    RECT screen = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&screen);
}

void XyGraphOnButtonDown(HWND hwnd, int x, int y)
{
    XyGraph *g = GraphOf(hwnd);
    if (!g || !GraphPlotContains(g->plot, x, y))
        return;
    // With the focus here, losing it while the button is down brings WM_KILLFOCUS, which frees the
    // cursor.
    SetFocus(hwnd);
    // Confined before the parent hears of the point: an engine error while
    // the point is applied releases the cursor, and must stay released.
    ConfineCursorToPlot(hwnd, g);
    // The same pixel means the same values, so the parent is not told again.
    if (x == g->current.x && y == g->current.y)
        return;
    // The old point is kept so that its marker can be erased as well as the new one drawn.
    g->previous = g->current;
    g->current.x = x;
    g->current.y = y;
    GraphAxes axes = {g->xMax, g->yMax};
    GraphPixelToValue(g->plot, axes, x, y, &g->xValue, &g->yValue);
    InvalidateMarker(hwnd, g->previous);
    InvalidateMarker(hwnd, g->current);
    InvalidateRect(hwnd, &g->valueBox, TRUE);
    // SendMessageA returns only after the parent has handled the point, so the graph's state is
    // complete before this call. Each value travels in 16 bits: x = 3 and y = 7 give 0x00070003.
    if (g->parent)
        SendMessageA(g->parent, UM_XYGRAPHCHANGED, 0,
                     MAKELONG((WORD)(int16_t)g->xValue, (WORD)(int16_t)g->yValue));
}

LRESULT CALLBACK XyGraphWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return XyGraphOnCreate(hwnd, (const CREATESTRUCTA *)lParam);
    case WM_PAINT: XyGraphOnPaint(hwnd); return 0;
    case WM_LBUTTONDOWN:
    // LOWORD and HIWORD are unsigned; the cast restores the sign, so 0xFFFF becomes -1 and not
    // 65535.
    case WM_RBUTTONDOWN: XyGraphOnButtonDown(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_KILLFOCUS: ClipCursor(nullptr); return DefWindowProcA(hwnd, msg, wParam, lParam);
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

XyGraph *CreateXyGraph(HWND parent, int x, int y, int width, int height, int xMin, int yMin, int xMax, int yMax,
                       int xValue, int yValue, const char *xLabel, const char *yLabel)
{
    // The object is filled completely before the window is made, since the window's messages may
    // use it from WM_CREATE on. If creation fails it is freed here.
    XyGraph *g = (XyGraph *)AllocGlobalMem(sizeof(XyGraph));
    if (!g)
        return nullptr;
    g->parent = parent;
    g->width = width;
    g->height = height;
    g->plot = GraphPlot(width, height);
    g->xMin = xMin;
    g->yMin = yMin;
    g->xMax = xMax;
    g->yMax = yMax;
    g->xValue = xValue;
    g->yValue = yValue;
    CopyText(g->xLabel, sizeof(g->xLabel), xLabel ? xLabel : "");
    CopyText(g->yLabel, sizeof(g->yLabel), yLabel ? yLabel : "");
    GraphAxes axes = {xMax, yMax};
    int32_t px, py;
    GraphValueToPixel(g->plot, axes, xValue, yValue, &px, &py);
    g->current.x = g->previous.x = px;
    g->current.y = g->previous.y = py;
    // The bottom left corner, 60 by 16 pixels: a height of 150 gives rows 134 to 149.
    g->valueBox = {0, height - 16, 60, height};
    if (!CreateWindowExA(0, "xyGraph", "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                         AppInstance, g)) {
        FreeGlobalMem(&g);
        return nullptr;
    }
    return g;
}

void DestroyXyGraph(XyGraph **graph)
{
    if (!graph || !*graph)
        return;
    if ((*graph)->window && IsWindow((*graph)->window)) {
        // Cleared before the window goes, so a message sent during its destruction finds no graph.
        // The IsWindow test covers a window that went earlier along with its parent.
        SetWindowLongPtrA((*graph)->window, WND_LONG_OFFSET(0), 0);
        DestroyWindow((*graph)->window);
    }
    FreeGlobalMem(graph);
}

BOOL RegisterXyGraphClass()
{
    return RegisterWindowClass("xyGraph", XyGraphWndProc, CS_OWNDC, 1, nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
}
