// The conferences this copy takes part in, as the main window reaches them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

struct ConferenceRecord;
struct PeerAddress;

extern ConferenceRecord *ConferenceList;    // in creation order
extern ConferenceRecord *DisplayConference; // drives display mode, or none

ConferenceRecord *NextConference(ConferenceRecord *record);
HWND ConferenceWindowOf(ConferenceRecord *record);
// Save Window Info: CONF_WINDOW of the conference into the file of its
// identity (or the current user's file for a joined one).
void SaveConferencePlacement(ConferenceRecord *record);
// Display mode reached the browser: sets the display-on flag, shows the
// status text on the conference's own bar and begins display.
void ConferenceDisplayReady(ConferenceRecord *record, int moderator);
// The browser echoed a new URL while no cruise leads it: relayed to the
// members that follow display when the record hosts a moderated conference
// with display on.
void ConferenceBrowserEcho(ConferenceRecord *record, const char *url);
// The browser's DDE service ended: display mode of the record ends, the
// members told.
void ConferenceBrowserGone(ConferenceRecord *record);
// The browser could not be reached for the record's display mode: display
// stays off and no conference drives the browser.
void ConferenceDisplayFailed(ConferenceRecord *record);
// True while this copy moderates a conference whose display mode is on:
// the browser's URL echo feeds it.
bool DisplayNeedsUrlEcho();

// mode 1 host moderated, 4 host unmoderated, 2 join; 1 when created.  The
// window copies what it keeps of the address.
int OpenConferenceWindow(int mode, const PeerAddress *address);
// The Conference Server ID dialog: a new PeerAddress block, or none.
PeerAddress *AskConferenceServerId(HWND owner);
void ChooseConferenceMode(HWND owner);
void EditConferenceOptions(HWND owner);
// A conference join (CONF or KCNF, size bytes, at least 298) that arrived
// on the command port.  1 when the socket was taken or closed here, 0 when
// it is left open for the joiner to hang up (after a NACK).
int AcceptConferenceJoin(HWND mainWindow, SOCKET socket, const uint8_t *request, uint32_t size);

struct ConnectionRecord;

// True when the first conference window hosts its conference, or has joined
// one and its connection to the host is connected.
BOOL FirstConferenceActive();
// A chat peer asked (GCNF) which conference this copy hosts or attends.
void AnswerConferenceQuery(ConnectionRecord *record);
// RCNF: the conference a chat peer hosts or attends, joined when this copy
// asked for it (GCNF); an unasked answer is ignored.
BOOL JoinToldConference(ConnectionRecord *record, const uint8_t *data, uint32_t length);
