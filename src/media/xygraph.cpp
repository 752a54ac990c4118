// The xyGraph picker of the speech settings.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK XyGraphWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterXyGraphClass()
{
    return
        RegisterWindowClass("xyGraph", XyGraphWndProc, CS_OWNDC, 1,
                            nullptr, (HBRUSH)(COLOR_BTNFACE + 1));
}
