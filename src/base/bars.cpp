// What the toolbar and the status bar share.
#include "base/bars.h"

// Maps the bar's screen rectangle into parent coordinates and moves it only if it differs from the
// target; a 20-high bottom bar in a 300-high client area gets y 280.
void PlaceBarInParent(HWND bar, BOOL atBottom, int height)
{
    HWND parent = GetParent(bar);
    if (!parent)
        return;
    RECT prc, rc;
    GetClientRect(parent, &prc);
    GetWindowRect(bar, &rc);
    MapWindowPoints(HWND_DESKTOP, parent, (POINT *)&rc, 2);
    int y = atBottom ? prc.bottom - height : 0;
    int width = prc.right + 2 * GetSystemMetrics(SM_CXBORDER);
    if (rc.left != 0 || rc.top != y || rc.right - rc.left != width || rc.bottom - rc.top != height)
        MoveWindow(bar, 0, y, width, height, TRUE);
}
