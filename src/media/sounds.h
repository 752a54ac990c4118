// Sound effects and the SnapSound panel, as the main window reaches them.
#pragma once

#include <windows.h>

// The panel's owner pop-up while the panel exists.
extern HWND SnapSoundWindow;

void ShowSnapSound(HWND owner);
void AddSound(HWND owner);
void EditSoundOptions(HWND owner);
// A file was received: offer to install it when it is a sound.
void OfferSoundInstall(const char *name, HWND mainWindow);
