// The toolbar control and its tooltips.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/toolbar.h"

LRESULT CALLBACK ToolbarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

static LRESULT CALLBACK MainToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the tooltip window is built with the toolbar
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterMainToolTipClass()
{
    return RegisterWindowClass("MainToolTipWC", MainToolTipWndProc, CS_CLASSDC, 1, nullptr, nullptr);
}

BOOL CreateMainToolbar(HWND mainWindow)
{
    // placeholder: the main toolbar comes with the toolbar control
    (void)mainWindow;
    return TRUE;
}
