// What the conference's display mode, person actions, dialogs, settings and
// floating controller offer beyond the functions that conference_record.h
// already names for them.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConferenceRecord;
struct ConfConnectionRecord;

// ---- display mode ----------------------------------------------------------------

// The browser echoed a new URL while this moderated hosted conference drives
// display mode: DURL to every member that follows the moderator's links.
void ConfRelayBrowserUrl(HWND window, const char *url);
// DBGN (begin) or DEND on one member connection; DURL with the URL.
void SendDisplayMark(ConfConnectionRecord *connection, int begin);
void SendDisplayUrl(ConfConnectionRecord *connection, const char *url);

// ---- settings ---------------------------------------------------------------------

// The settings file of the conference identity user@host: the current
// user's file for the local identity, else the identity's own file
// (260 characters).
void ConfIdentityIniPath(char *result, const char *user, const char *host);
// 1 when [CONFERENCES] of the main settings file starts user@host with the
// program.
int ConfAutoStartMarked(const char *user, const char *host);
// Sets or deletes that mark.
void SetConfAutoStart(const char *user, const char *host, int on);

// ---- controller -------------------------------------------------------------------

// Shows the controller for the conference of this button, or hides it.
void ToggleConfController(HWND button);
// 1 while the controller shows the persons of that conference window.
int ConfControllerShows(HWND conferenceWindow);
// The conference controller's frame, or none.
HWND ConfControllerFrame();
// The controller's classes, registered at start-up.
BOOL RegisterConfControllerClasses();
