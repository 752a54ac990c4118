// Closes the message boxes a dialog under test shows, as soon as they
// appear, and keeps their texts: the box's own modal loop then returns and
// the test goes on without anyone pressing OK.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace box_closer {

inline std::vector<std::string> &Boxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

// A box is a dialog owned by another dialog (the one under test).
inline BOOL CALLBACK CloseBoxProc(HWND hwnd, LPARAM)
{
    char cls[16] = "";
    char ownerCls[16] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner)
        GetClassNameA(owner, ownerCls, sizeof(ownerCls));
    if (std::strcmp(cls, "#32770") == 0 && std::strcmp(ownerCls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        char text[512] = "";
        GetDlgItemTextA(hwnd, 0xFFFF, text, sizeof(text));
        Boxes().push_back(text);
        PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

inline void CALLBACK CloseBoxesTimer(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseBoxProc, 0);
}

// A thread timer that looks for boxes; it also runs inside their loops.
inline UINT_PTR Start()
{
    Boxes().clear();
    return SetTimer(nullptr, 0, 30, CloseBoxesTimer);
}

inline void Stop(UINT_PTR timer)
{
    KillTimer(nullptr, timer);
}

} // namespace box_closer
