// File sending and receiving windows.
#include "app/classes.h"

LRESULT CALLBACK TransmitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ReceiveWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

