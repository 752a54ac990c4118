// The hidden window of a voice call.
#include "app/classes.h"

LRESULT CALLBACK VoiceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the window's behaviour is built with its subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

