// The Pick a Party chooser over the open chat connections.
#pragma once

#include <windows.h>

struct ConnectionRecord;

// What PickParty returns for All.
#define PICK_PARTY_ALL ((ConnectionRecord *)(INT_PTR)-1)

// Lets the user choose one of the connections of ConnectionList, or All
// (listed first and preselected) when offerAll is set.  Returns the chosen
// connection itself, checked again after the dialog so that a connection
// that closed meanwhile, or a neighbour that moved into its place, is
// never returned: PICK_PARTY_ALL for All, nullptr when nothing was chosen
// or the choice has gone.
ConnectionRecord *PickParty(HWND owner, int offerAll);

INT_PTR CALLBACK SelectDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
