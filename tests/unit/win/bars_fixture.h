// What the toolbar and status bar tests share: the bars' classes, a parent
// window that records the commands it is sent, and bounded waits.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <vector>

#include "base/globals.h"
#include "base/helpers.h"
#include "base/toolbar.h"
#include "shell/classes.h"
#include "test_deadline.h"

namespace bars_test {

// Commands the parent window was sent, in order.
inline std::vector<int> &Commands()
{
    static std::vector<int> commands;
    return commands;
}

inline LRESULT CALLBACK ParentWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        Commands().push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Registers the classes once for the whole test run.
inline void RegisterClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    AppInstance = GetModuleHandleA(nullptr);
    if (!ResStringRing)
        ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
    RegisterWindowClass("MirvakTool", ToolbarWndProc, CS_GLOBALCLASS | CS_DBLCLKS, 1, nullptr,
                        (HBRUSH)(COLOR_BTNFACE + 1));
    RegisterWindowClass("MirvakStatus", StatusWndProc, 0, 2, nullptr, (HBRUSH)(COLOR_WINDOW + 1));
    RegisterWindowClass("BarsTestParent", ParentWndProc, 0, 0, nullptr, (HBRUSH)(COLOR_WINDOW + 1));
    RegisterMainToolTipClass();
}

// A visible top-level window of that client size at the screen's corner.
inline HWND CreateParent(int width, int height)
{
    RECT rc = {0, 0, width, height};
    AdjustWindowRect(&rc, WS_POPUP, FALSE);
    HWND hwnd = CreateWindowA("BarsTestParent", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, AppInstance, nullptr);
    if (hwnd) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(hwnd);
    }
    Commands().clear();
    return hwnd;
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Runs the message loop until the condition holds or the time is up;
// returns the condition's last value.
template <typename Pred> bool PumpUntil(Pred pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (pred())
            return true;
        if (GetTickCount() - start >= StretchedMs(timeoutMs))
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline COLORREF PixelAt(HWND hwnd, int x, int y)
{
    HDC hdc = GetDC(hwnd);
    COLORREF c = GetPixel(hdc, x, y);
    ReleaseDC(hwnd, hdc);
    return c;
}

inline void Click(HWND hwnd, int x, int y, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP)
{
    SendMessageA(hwnd, down, down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
    if (up)
        SendMessageA(hwnd, up, 0, MAKELPARAM(x, y));
}

} // namespace bars_test
