#include "app/help.h"

#include "app/globals.h"

LRESULT CALLBACK HelpMessageFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    // placeholder: F1 in dialogs and menus comes with the settings dialogs
    return CallNextHookEx(HelpHook, code, wParam, lParam);
}
