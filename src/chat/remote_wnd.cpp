// The chat window of one peer connection.
#include "app/classes.h"

LRESULT CALLBACK RemoteWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

