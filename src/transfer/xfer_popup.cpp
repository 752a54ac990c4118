// The file transfer progress pop-up.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK FileXferWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterFileXferClass()
{
    return
        RegisterWindowClass("MVFileXfer", FileXferWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            LoadIconA(AppInstance, MAKEINTRESOURCEA(330)), (HBRUSH)(COLOR_WINDOW + 1));
}
