// The shared whiteboard, as the main window reaches it.
#include "whiteboard/whiteboard.h"

HWND WBSessionWindow;
HWND WhiteSlateWindow;

HWND CreateWBSessionManager()
{
    // placeholder: the whiteboard manager comes with the whiteboard subsystem
    return nullptr;
}

void OpenWhiteSlate(HWND owner)
{
    // placeholder: the WhiteSlate comes with the whiteboard subsystem
    (void)owner;
}
