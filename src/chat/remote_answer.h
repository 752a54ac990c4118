// A peer's answering-machine message.
#pragma once

#include <windows.h>

struct ConnectionRecord;

// Shows a peer's answering-machine message: 1 OK, 0 Cancel.  The peer's
// address is read before the dialog runs, so the record may go meanwhile.
int ShowRemoteAnswerMsg(HWND owner, const char *message, const ConnectionRecord *peer);

INT_PTR CALLBACK RmtAnswerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
