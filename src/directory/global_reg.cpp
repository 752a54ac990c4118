// The worker window of one registration with the global directory server.
#include "app/classes.h"

LRESULT CALLBACK RegisterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

