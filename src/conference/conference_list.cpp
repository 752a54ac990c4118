// The conferences, as the main window reaches them.
#include "conference/conference_list.h"

ConferenceRecord *ConferenceList;
ConferenceRecord *DisplayConference;

ConferenceRecord *NextConference(ConferenceRecord *record)
{
    // placeholder: conference records come with the conference subsystem
    (void)record;
    return nullptr;
}

HWND ConferenceWindowOf(ConferenceRecord *record)
{
    // placeholder: conference records come with the conference subsystem
    (void)record;
    return nullptr;
}

void SaveConferencePlacement(ConferenceRecord *record)
{
    // placeholder: conference windows come with the conference subsystem
    (void)record;
}

void ConferenceDisplayReady(ConferenceRecord *record, int moderator)
{
    // placeholder: display mode comes with the conference subsystem
    (void)record, (void)moderator;
}

int OpenConferenceWindow(int mode, const PeerAddress *address)
{
    // placeholder: conference windows come with the conference subsystem
    (void)mode, (void)address;
    return 0;
}

PeerAddress *AskConferenceServerId(HWND owner)
{
    // placeholder: the conference dialogs come with the conference subsystem
    (void)owner;
    return nullptr;
}

void ChooseConferenceMode(HWND owner)
{
    // placeholder: the conference dialogs come with the conference subsystem
    (void)owner;
}

void EditConferenceOptions(HWND owner)
{
    // placeholder: the conference dialogs come with the conference subsystem
    (void)owner;
}

int AcceptConferenceJoin(HWND mainWindow, SOCKET socket, const uint8_t *request, uint32_t size)
{
    // placeholder: conference joins come with the conference subsystem
    (void)mainWindow, (void)socket, (void)request, (void)size;
    return 0;
}

BOOL FirstConferenceActive()
{
    // placeholder: conference records come with the conference subsystem
    return FALSE;
}

void AnswerConferenceQuery(ConnectionRecord *record)
{
    // placeholder: the conference this copy hosts or attends comes with the conference subsystem
    (void)record;
}
