// The status bar.
#include "app/classes.h"
#include "app/statusbar.h"

LRESULT CALLBACK StatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL LoadStatusBarResources()
{
    // placeholder: the status bar's bitmaps come with the status bar
    return TRUE;
}

void FreeStatusBarResources()
{
    // placeholder: the status bar's bitmaps come with the status bar
}
