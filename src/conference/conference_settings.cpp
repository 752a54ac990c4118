// Conference identities and their settings.
#include "conference/conference.h"

void AutoStartConferences(HWND mainWindow)
{
    // placeholder: conferences come with their subsystem
    (void)mainWindow;
}
