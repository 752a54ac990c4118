// The chat window "MirvakRemote" of one peer connection: its record's
// construction and destruction, the peer bar's commands, the time-outs and
// keep-alive on the relayed tick, and the socket notifications.
#pragma once

#include <winsock2.h>
#include <windows.h>

struct ConnectionRecord;

LRESULT CALLBACK RemoteWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL RemoteOnCreate(HWND hwnd, const CREATESTRUCTA *create);
void RemoteOnDestroy(HWND hwnd);
void RemoteOnSize(HWND hwnd, int width, int height);
void RemoteOnPaint(HWND hwnd);
void RemoteOnCommand(HWND hwnd, int id);
void RemoteOnTimer(HWND hwnd);
void RemoteOnSocket(HWND hwnd, SOCKET socket, int error, int event);

// Sends what the connection's queue holds: until it is empty or the socket
// would block (then the write notification resumes it).
void FlushSendBuffer(HWND hwnd);

// Sends the queue at once, as the write notification would, for a caller
// that has just queued what the user typed.  What cannot go now (the socket
// would block, a send failed) is left to the write notification, which
// reports a failure from the message loop.  False when nothing was tried;
// the caller tells the status bar when it was (ShowSendActivity), once for
// all the queues it sends.
bool SendQueueNow(ConnectionRecord *record);
// Tells the status bar that data is being sent.
void ShowSendActivity();
