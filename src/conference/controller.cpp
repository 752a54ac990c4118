// The floating conference controller.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK ConfControllerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterConfControllerClasses()
{
    return
        RegisterWindowClass("MVDCLSlider", ConfControllerWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVDCEnd", ConfControllerWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("MVDCPersonList", ConfControllerWndProc, CS_HREDRAW | CS_VREDRAW | CS_CLASSDC | CS_SAVEBITS | CS_DBLCLKS, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("ConDiaCon", ConfControllerWndProc, CS_CLASSDC, 1,
                            LoadIconA(AppInstance, MAKEINTRESOURCEA(1199)), nullptr) &&
        RegisterWindowClass("DiaConToolTip", ConfControllerWndProc, CS_CLASSDC, 1,
                            nullptr, nullptr) &&
        RegisterWindowClass("ConDCButtons", ConfControllerWndProc, CS_CLASSDC, 1,
                            nullptr, nullptr);
}
