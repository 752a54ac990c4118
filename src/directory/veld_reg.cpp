// The worker window of the registration with the local directory server.
#include "app/classes.h"

LRESULT CALLBACK RegLclWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

