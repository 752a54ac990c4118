// The voice call, as the main window reaches it.
#pragma once

#include <winsock2.h>
#include <windows.h>

struct VoiceSession;
struct ConnectionRecord;

extern VoiceSession *VoiceCall; // the one voice call, or none

HWND VoiceWindowOf(VoiceSession *call);

// Creates the hidden voice window of the kind (128 the user starts a call);
// 1 or 0.
int CreateVoiceWindow(HWND parent, int kind, void *request, SOCKET socket, ConnectionRecord *connection);
void ShowVoiceSpeedNotice(HWND owner);
void DoVoiceConfigDialog(HWND owner);
