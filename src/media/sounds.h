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
// The alert for incoming requests: mode 1 the chat and conference join
// request dialogs, mode 0 every other request and refusal.
void PlayAlertSound(int mode);

#include <cstdint>

struct ConnectionRecord;

// An in-band record of the media subsystem (SOND, MSPK) from a chat peer.
// FALSE when the connection went away while it was handled.
BOOL HandleMediaRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length);
