// The address book: the modeless Mirvak Book dialog over MIRBOOK.DAT.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// 1 while the book was last opened in conference-join mode.
extern uint16_t BookJoinMode;

// Opens the address book (join: in conference-join mode), or brings the
// open one to the front; with an address, connects to it at once.  The
// caller keeps the address block.
void OpenBook(HWND parent, const char *address, int join);

INT_PTR CALLBACK BookDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The full path of the book file (BookDir, "\" when missing, the name).
std::string BookFilePath();
