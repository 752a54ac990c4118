// The shell's settings dialogs, as the main menu reaches them.
#pragma once

#include <windows.h>

struct ConnectionRecord;

void EditRuntimeSettings(HWND owner);
void EditFileDirs(HWND owner);
void EditAnswerMessage(HWND owner);
void EditVornHost(HWND owner);
void ShowWhitePagesNotice(HWND owner);
void ShowAboutDialog(HWND owner);
void AddConnectionsToBook(HWND owner);
// The Pick a Party chooser: a connection, (ConnectionRecord *)-1 for All,
// or none.
ConnectionRecord *PickParty(HWND owner, int offerAll);
#define PICK_PARTY_ALL ((ConnectionRecord *)(INT_PTR)-1)
