// The SnapSound panel's windows.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK SnapSoundWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterSnapSoundClasses()
{
    return
        RegisterWindowClass("MVSnapSound", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVKTLSlider", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVKTRSlider", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVKTSoundList", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS | CS_DBLCLKS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVKTEnd", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVKTPopMenu", SnapSoundWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr);
}
