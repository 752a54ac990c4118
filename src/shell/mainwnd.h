// The main window: the hub of the program.  Its creation finishes the
// start-up, it accepts the command port's connections, dispatches the menu
// and toolbar commands, lays out its children and owns the chat font.
#pragma once

#include <winsock2.h>
#include <windows.h>

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create);
void MainOnDestroy(HWND hwnd);
void MainOnCommand(HWND hwnd, int id);
void MainOnInitMenu(HWND hwnd, HMENU menu);
void MainOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event);

// Set once MainOnCreate has made everything: requests are read from then on.
extern bool MainReady;

// Lays the children out in the client area again.
void LayoutMainWindow(HWND hwnd);
// Makes ChatFont from ChatLogFont, measures it and lays out again.
void ApplyChatFont(HWND hwnd);
// The font dialog; the settings are saved whether OK or Cancel.
void ChooseChatFont(HWND hwnd);
