// Web cruise: the leader's browser leads the browsers of the chat peers who
// agree, page by page.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

extern uint32_t CruiseRole;       // 0 none, 2 leader, 4 follower
extern uint32_t CruiseState;      // 1 idle, 8 request sent, 32 active
extern uint16_t CruiseWaitTicks;  // seconds spent waiting for followers
extern ConnectionRecord *CruiseLeader;
extern uint32_t CruiseId;         // network order

// The main toolbar's Web cruise button (61) shows whether a cruise runs.
void CheckCruiseButton(bool on);
// The page a cruise opens first, into dst.
void GetCruiseStartPage(char *dst, size_t cap);
// Leader: with no URL starts the cruise (a request to every connected
// peer); with one relays it to the peers that follow.
void RelayCruiseUrl(HWND mainWindow, const char *url);
// WEBN (none: the request) and NOWB on the connection, dropped silently
// when its send queue is too full.
void SendWebRecord(ConnectionRecord *record, const char *url);
void SendNoWebRecord(ConnectionRecord *record);
// Ends this copy's part: state idle, no leader, no role, no browser wait
// for it; the URL echo goes unless display mode still needs it.  Nothing
// when the cruise is idle.
void StopCruise(HWND mainWindow);
// The user's Web cruise (61): starts a cruise this copy leads, once its
// browser answers; while a cruise runs, or its browser is still being
// started for it, stops it instead.
void ToggleCruise(HWND mainWindow);
// The user's Stop Cruising (62): the peers concerned hear NOWB (the
// followers of this copy's cruise, or the leader it follows or is about to
// follow), then StopCruise, and the button is unchecked.
void StopCruising(HWND mainWindow);

// The tick's count of the wait for followers: a request nobody answered
// in 90 seconds stops the cruise (the Stop Cruising command).
void WaitForCruiseFollowers(HWND mainWindow);
// The browser that was started for a cruise answered on the tick's retry:
// the leader's cruise begins, or the leader hears that this copy follows.
void CruiseBrowserAnswered(HWND mainWindow, bool leader);

// An in-band cruise record (WEBN) from a chat peer.  FALSE when the
// connection went away while it was handled.
BOOL HandleCruiseRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
// NOWB: the peer leaves the cruise (or declines it while this copy asks).
BOOL HandleNoWebRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
// An in-band PORT or NACK (id in network order): TRUE when it answered the
// cruise request sent on this connection.
BOOL TakeCruiseReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value);
// The connection's socket is closed: a cruise that ran over it ends for
// it, and nothing of the cruise points at the record any more.
void LetGoOfCruiseConnection(ConnectionRecord *record);
// The Cruise Request dialog for the connection's user: 1 Yes, 0 No,
// closed or timed out.
int AskCruiseRequest(HWND owner, ConnectionRecord *record);
INT_PTR CALLBACK CruiseReqProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Hands the cruise and home-page records, the cruise replies, the Home
// Page button and the connection events to the chat connection, and the
// browser's tick step.
void RegisterBrowser();
