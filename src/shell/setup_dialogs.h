// The shell's settings dialogs, as the main menu reaches them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

void EditRuntimeSettings(HWND owner);
void EditFileDirs(HWND owner);
void EditAnswerMessage(HWND owner);
void EditVornHost(HWND owner);
void ShowWhitePagesNotice(HWND owner);
void ShowAboutDialog(HWND owner);
// Appends the chosen connection (every one for All) to the address book.
void AddConnectionsToBook(HWND owner);
// The computer's own IPv4 address (network order), or 0.
uint32_t GetLocalIpAddress();

INT_PTR CALLBACK RuntimeDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VideoDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AnswerMsgDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VornHostDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WhitePagesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
