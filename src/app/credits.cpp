// The credits dialog's scrolling page.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK CreditsScrollerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterCreditsScrollerClass()
{
    return
        RegisterWindowClass("MVCreditsScroller", CreditsScrollerWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr);
}
