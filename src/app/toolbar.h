// The toolbar control "MirvakTool" and its tooltips.
#pragma once

#include <windows.h>

#include "app/messages.h"

// Messages of "MirvakTool" (sent; wParam the button's command id).
#define UM_TB_ENABLEBUTTON (WM_USER + 1)
#define UM_TB_CHECKBUTTON (WM_USER + 2)
#define UM_TB_PRESSBUTTON (WM_USER + 3)
#define UM_TB_HIDEBUTTON (WM_USER + 4)
#define UM_TB_INDETERMINATE (WM_USER + 5)
#define UM_TB_ISBUTTONENABLED (WM_USER + 9)
#define UM_TB_ISBUTTONCHECKED (WM_USER + 10)
#define UM_TB_ISBUTTONPRESSED (WM_USER + 11)
#define UM_TB_ISBUTTONHIDDEN (WM_USER + 12)
#define UM_TB_ISBUTTONINDETERMINATE (WM_USER + 13)
#define UM_TB_SETSTATE (WM_USER + 17)
#define UM_TB_GETSTATE (WM_USER + 18)
#define UM_TB_ADDBITMAP (WM_USER + 19)
#define UM_TB_ADDBUTTONS (WM_USER + 20)
#define UM_TB_INSERTBUTTON (WM_USER + 21)
#define UM_TB_DELETEBUTTON (WM_USER + 22)
#define UM_TB_GETBUTTON (WM_USER + 23)
#define UM_TB_BUTTONCOUNT (WM_USER + 24)

// The main toolbar, kept in MainToolbar, and its tooltip pop-up.
BOOL CreateMainToolbar(HWND mainWindow);
