// The voice panel and its level meter.
#include "app/classes.h"
#include "app/helpers.h"
#include "app/globals.h"

static LRESULT CALLBACK VoicePanelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // placeholder: the windows of these classes are built with their subsystem
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterVoiceClasses()
{
    return
        RegisterWindowClass("MVVoice", VoicePanelWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            LoadIconA(AppInstance, MAKEINTRESOURCEA(320)), (HBRUSH)GetStockObject(BLACK_BRUSH)) &&
        RegisterWindowClass("LevelMeter", VoicePanelWndProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC | CS_SAVEBITS, 1,
                            nullptr, (HBRUSH)GetStockObject(BLACK_BRUSH));
}
