// The voice call, as the main window reaches it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

struct VoiceSession;
struct ConnectionRecord;

extern VoiceSession *VoiceCall; // the one voice call, or none

HWND VoiceWindowOf(VoiceSession *call);

// Creates the hidden voice window of the kind (128 the user starts a call);
// 1 or 0.
int CreateVoiceWindow(HWND parent, int kind, void *request, SOCKET socket, ConnectionRecord *connection);
void ShowVoiceSpeedNotice(HWND owner);
// A connect-back for the voice call: 0 when the id (network order) is not
// the call's or the caller (IPv4, network order) is not its peer, 1 when the
// call took the socket, 2 when it matched but took nothing (no request out).
int TakeVoiceConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress);
void DoVoiceConfigDialog(HWND owner);

// An in-band record of the voice call (VOIC, VUDP, VEND, VXHD, VHAK) from a
// chat peer.  FALSE when the connection went away while it was handled.
BOOL HandleVoiceRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length);
// An in-band PORT or NACK (id in network order): TRUE when it answered the
// voice request sent on this connection.
BOOL HandleVoiceReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value);
// The chat connection is closing: a voice call bound to it ends.
void EndVoiceOf(ConnectionRecord *record);

// Told when the voice panel comes up (shown) and goes away: the sound
// effects panel keeps out of its way.  One listener.
typedef void (*VoicePanelListener)(bool shown);
void SetVoicePanelListener(VoicePanelListener listener);

// Hands the voice call's records, replies, connect-back, button and
// connection events to the chat connection, and its tick step.
void RegisterVoice();

// The hidden call window "MirvakVoice"; the voice panel's and level
// meter's classes are registered by RegisterVoiceClasses.
LRESULT CALLBACK VoiceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL RegisterVoiceClasses();
