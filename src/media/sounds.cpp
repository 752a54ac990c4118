// Sound effects and the SnapSound panel, as the main window reaches them.
#include "media/sounds.h"

HWND SnapSoundWindow;

void ShowSnapSound(HWND owner)
{
    // placeholder: the SnapSound panel comes with the media subsystem
    (void)owner;
}

void AddSound(HWND owner)
{
    // placeholder: the Sound Add dialog comes with the media subsystem
    (void)owner;
}

void EditSoundOptions(HWND owner)
{
    // placeholder: the Sound Options dialog comes with the media subsystem
    (void)owner;
}

void OfferSoundInstall(const char *name, HWND mainWindow)
{
    // placeholder: sound installation comes with the media subsystem
    (void)name, (void)mainWindow;
}

void PlayAlertSound(int mode)
{
    // placeholder: the alert sounds come with the media subsystem
    (void)mode;
}

BOOL HandleMediaRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length)
{
    // placeholder: sound and spoken-macro records come with the media subsystem
    (void)record, (void)word, (void)data, (void)length;
    return TRUE;
}
