// The toolbar control "MirvakTool" and its tooltips.
#pragma once

#include <windows.h>

#include "base/core/toolbar_core.h"
#include "base/messages.h"

// Messages of "MirvakTool" (sent; wParam the button's command id unless
// said).  +1 to +5: lParam's low word 1 sets, 0 clears the bit; the result
// is 1 when the button exists.
#define UM_TB_ENABLEBUTTON (WM_USER + 1)
#define UM_TB_CHECKBUTTON (WM_USER + 2)
#define UM_TB_PRESSBUTTON (WM_USER + 3)
#define UM_TB_HIDEBUTTON (WM_USER + 4)
#define UM_TB_INDETERMINATE (WM_USER + 5)
// +9 to +13: the state bit, or -1 when no button has the command.
#define UM_TB_ISBUTTONENABLED (WM_USER + 9)
#define UM_TB_ISBUTTONCHECKED (WM_USER + 10)
#define UM_TB_ISBUTTONPRESSED (WM_USER + 11)
#define UM_TB_ISBUTTONHIDDEN (WM_USER + 12)
#define UM_TB_ISBUTTONINDETERMINATE (WM_USER + 13)
// lParam the new state byte; 1, or 0 when not found.
#define UM_TB_SETSTATE (WM_USER + 17)
// The state byte, or -1.
#define UM_TB_GETSTATE (WM_USER + 18)
// wParam image count, lParam MAKELONG(0, bitmap id) of the program's
// resources; the number of the strip's first image, or -1.
#define UM_TB_ADDBITMAP (WM_USER + 19)
// wParam count, lParam a TbButton array; 1, or 0 without memory.
#define UM_TB_ADDBUTTONS (WM_USER + 20)
// wParam index, lParam one TbButton: inserted before it (or at the end).
#define UM_TB_INSERTBUTTON (WM_USER + 21)
// wParam index; 0 when out of range.
#define UM_TB_DELETEBUTTON (WM_USER + 22)
// wParam index, lParam a TbButton to fill; 1, or 0 when out of range.
#define UM_TB_GETBUTTON (WM_USER + 23)
// The number of entries, separators included.
#define UM_TB_BUTTONCOUNT (WM_USER + 24)
// The index of the command's entry, or -1.
#define UM_TB_COMMANDTOINDEX (WM_USER + 25)
// wParam the number of toggles of the peer label's flash.
#define UM_TB_FLASH (WM_USER + 26)

// Timers of a bar.
#define TB_TIMER_TIP_DELAY 9  // 666 ms of rest before a tip shows
#define TB_TIMER_TIP_SHOW 10  // a tip shows for 3333 ms
#define TB_TIMER_FLASH 11     // 400 ms per flash toggle

// What a bar is created with (copied into the bar).
struct TbParams {
    TbMetrics metrics;
    int32_t selectedStrip;         // -1 until a strip is drawn from
    int32_t contextUses;           // memory contexts in use while drawing
    // A bar either shows a label at its right end (a chat window's bar) or
    // a colour palette with a sample (the main bar).  The label: its text,
    // and what a click on it does, both for the owner.
    void *owner;
    void (*labelText)(void *owner, char *text, int cap);
    void (*labelClicked)(void *owner);
    // The palette: a click picked colour index 0-15 as the text (left
    // button) or background (right button) colour; the sample shows the
    // colour byte sampleColor gives.
    void (*colorPicked)(int index, bool text);
    uint8_t (*sampleColor)();
};

LRESULT CALLBACK ToolbarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A "MirvakTool" child (style | WS_CHILD, at 0,0, 10 x 10) with the bitmap
// as its one image strip and the buttons; 0 on failure.
HWND CreateToolbar(HWND parent, DWORD style, int id, int imageCount, HINSTANCE instance, int bitmapId,
                   const TbButton *buttons, int buttonCount, const TbParams *params);
// The tooltip pop-up class "MainToolTipWC" and its one window.
BOOL RegisterMainToolTipClass();
HWND CreateMainToolTip(HWND owner);

// The font of every tooltip of the program, for the device context's dpi.
HFONT CreateTipFont(HDC hdc);

// Entries of a bar's button table.
inline TbButton TbMakeButton(int image, int command, uint32_t tip, uint8_t state, uint8_t style = 0)
{
    TbButton b = {image, command, tip, state, style};
    return b;
}
inline TbButton TbMakeSeparator(int command = -1, uint8_t state = 0)
{
    return TbMakeButton(0, command, 0, state, BUTTON_SEPARATOR);
}
