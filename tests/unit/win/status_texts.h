// What the code under test says on the main status line: a window that
// stands in for the status bar (as StatusWindow) collects every text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/messages.h"

inline std::vector<std::string> StatusTexts;

inline LRESULT CALLBACK CollectStatusText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_STATUSTEXT && lParam) {
        StatusTexts.push_back((const char *)lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A new collecting window; the caller destroys it.
inline HWND CreateStatusCollector()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    if (!GetClassInfoA(instance, "TestStatusTexts", &wc)) {
        wc.lpfnWndProc = CollectStatusText;
        wc.hInstance = instance;
        wc.lpszClassName = "TestStatusTexts";
        RegisterClassA(&wc);
    }
    return CreateWindowA("TestStatusTexts", "", 0, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
}
