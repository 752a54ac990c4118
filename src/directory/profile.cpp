// The profile pop-up.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK ProfileWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterProfileClass()
{
    return
        RegisterWindowClass("MVProfile", ProfileWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            LoadIconA(AppInstance, MAKEINTRESOURCEA(9945)), nullptr);
}
