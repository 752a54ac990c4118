// The shell's settings dialogs, as the main menu reaches them, and the
// small choosers that other parts of the program share.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "app/pick_party.h"

struct ConnectionRecord;

void EditRuntimeSettings(HWND owner);
void EditFileDirs(HWND owner);
void EditAnswerMessage(HWND owner);
void EditVornHost(HWND owner);
void ShowWhitePagesNotice(HWND owner);
void ShowAboutDialog(HWND owner);
// Appends the chosen connection (every one for All) to the address book.
void AddConnectionsToBook(HWND owner);
// Shows a peer's answering-machine message: 1 OK, 0 Cancel.  The peer's
// address is read before the dialog runs, so the record may go meanwhile.
int ShowRemoteAnswerMsg(HWND owner, const char *message, const ConnectionRecord *peer);

// The directory picker: non-zero when a directory was chosen; result (260
// characters) then ends with "\".
BOOL BrowseForDirectory(HWND owner, const char *initialDir, char *result);
// The open-file dialog with a title, a filter ("description|pattern|") and
// a default extension from the string table: non-zero when a file was
// chosen into path (260 characters).
BOOL BrowseForFile(HWND owner, char *path, UINT titleId, UINT filterId, UINT extensionId);
// Every occurrence of the text's last character becomes NUL: the filter
// "a|b|" becomes the pairs "a\0b\0" that the file dialogs take.
void ReplaceCharWithNul(char *text);

// The computer's own IPv4 address (network order), or 0.
uint32_t GetLocalIpAddress();

INT_PTR CALLBACK RuntimeDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VideoDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AnswerMsgDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RmtAnswerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VornHostDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WhitePagesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK LocateHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
