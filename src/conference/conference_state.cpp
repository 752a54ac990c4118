// What other subsystems ask of the conferences.
#include "conference/conference.h"

BOOL ConferenceHasConnected(HWND conferenceWindow)
{
    // placeholder: conference records come with the conference window
    (void)conferenceWindow;
    return FALSE;
}

void SendColorToConferences(uint8_t colour)
{
    // placeholder: ConfSendColor comes with the conference packets
    (void)colour;
}
