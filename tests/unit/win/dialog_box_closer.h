// Closes the message boxes a dialog under test shows (or the boxes of one
// caption), as soon as they appear, and keeps their texts: the box's own
// modal loop then returns and the test goes on without anyone pressing OK.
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

// With a caption set, a box is a dialog of that caption whoever owns it;
// else a dialog owned by another dialog (the one under test).
inline std::string &Caption()
{
    static std::string caption;
    return caption;
}

inline bool IsBox(HWND hwnd)
{
    char cls[16] = "", title[128] = "", ownerCls[16] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(hwnd))
        return false;
    if (!Caption().empty()) {
        GetWindowTextA(hwnd, title, sizeof(title));
        return Caption() == title;
    }
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner)
        GetClassNameA(owner, ownerCls, sizeof(ownerCls));
    return std::strcmp(ownerCls, "#32770") == 0;
}

// Each box is taken once: its text kept, then it is closed.
inline BOOL CALLBACK CloseBoxProc(HWND hwnd, LPARAM)
{
    if (IsBox(hwnd) && !GetPropA(hwnd, "BoxTaken")) {
        SetPropA(hwnd, "BoxTaken", (HANDLE)1);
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
inline UINT_PTR Start(const char *caption = "")
{
    Boxes().clear();
    Caption() = caption;
    return SetTimer(nullptr, 0, 30, CloseBoxesTimer);
}

inline void Stop(UINT_PTR timer)
{
    KillTimer(nullptr, timer);
    Caption().clear();
}

} // namespace box_closer
