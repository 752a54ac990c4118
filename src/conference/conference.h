// Conferences.
#pragma once

#include <windows.h>

#include <cstdint>

// Hands the conference look-ups, the joins on the command port and the
// conference capability to the chat connection, display mode's part to
// the browser control, and the conferences' tick step.
void RegisterConference();

// Starts the conferences marked to start with the program.
void AutoStartConferences(HWND mainWindow);

// True while the conference of that window has a connection with its
// connected bit.
BOOL ConferenceHasConnected(HWND conferenceWindow);
// ConfSendColor (window, colour, none) to every conference whose first
// connection is connected.
void SendColorToConferences(uint8_t colour);
