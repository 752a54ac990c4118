// The speech driver's hidden window.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK SpeechHandlerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterSpeechHandlerClass()
{
    return
        RegisterWindowClass("SpeechHandler", SpeechHandlerWndProc, 0, 1,
                            nullptr, nullptr);
}
