// The F1-F12 macros, as the main window reaches them.
#include "media/macros.h"

int SayMacros;

void LoadMacros(HWND mainWindow)
{
    // placeholder: macros come with the media subsystem
    (void)mainWindow;
}

void EditMacros(HWND mainWindow)
{
    // placeholder: the Macro Definition dialog comes with the media subsystem
    (void)mainWindow;
}

void ToggleSayMacros(HWND mainWindow)
{
    // placeholder: spoken macros come with the media subsystem
    (void)mainWindow;
}

void PlayMacro(HWND window, int index, int toPeers)
{
    // placeholder: macros come with the media subsystem
    (void)window, (void)index, (void)toPeers;
}
