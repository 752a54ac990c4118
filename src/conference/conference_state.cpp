// What other subsystems ask of the conferences.
#include "conference/conference.h"

#include "conference/conference_list.h"
#include "conference/conference_record.h"

// Answers from the connection records whether a conference has a connected member, and passes a
// colour to connected conferences; a window without a record counts as unconnected.
BOOL ConferenceHasConnected(HWND conferenceWindow)
{
    ConferenceRecord *record = ConferenceRecordOf(conferenceWindow);
    if (!record)
        return FALSE;
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c->state & CONF_STATE_CONNECTED)
            return TRUE;
    return FALSE;
}

void SendColorToConferences(uint8_t colour)
{
    // The null check must come first, as an empty list has no state to read.
    for (ConferenceRecord *c = ConferenceList; c; c = c->next)
        if (c->connections && (c->connections->state & CONF_STATE_CONNECTED))
            ConfSendColor(c->window, colour, nullptr);
}
