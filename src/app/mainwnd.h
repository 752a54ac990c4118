// The main window: the hub of the program.  Its creation finishes the
// start-up, it accepts the command port's connections, dispatches the menu
// and toolbar commands, lays out its children and owns the chat font.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// The main window and the children it lays out.
extern HWND MainWindow;    // stored first thing at creation
extern HWND StatusWindow;  // "MirvakStatus", child id 150
extern HWND MainToolbar;   // "MirvakTool", child id 170
extern HWND LocalWindow;   // "MirvakLocal", child id 100

// Allocated at creation: the answering-machine message, the conference
// welcome message (256 bytes each) and the twelve macros.
extern char *AnswerMessage;
extern char *ConferenceMessage;
extern char *MacroTable;

// The chat font and its measures (8 x 15 until the first font is made).
extern LOGFONTA ChatLogFont;
extern HFONT ChatFont;
extern int ChatCharWidth;
extern int ChatLineHeight;
extern COLORREF ChatFontColor;

extern int AlwaysOnTop; // the remembered always-on-top switch
extern int HearAll;     // speak every peer's text (menu 508)

// One accepted command-port connection whose first request is not yet
// complete.
struct PendingRequest {
    PendingRequest *next;
    SOCKET socket;
    uint16_t bytesRead; // header and body together
    uint8_t header[8];
    uint8_t *body;      // the whole request once the header is known
    uint16_t ticks;     // seconds since the accept
};
extern PendingRequest *PendingRequestList;

// Closes the entry's socket abortively and frees its body when asked, then
// unlinks and frees the entry.
void FreePendingRequest(PendingRequest *entry, int closeSocket, int freeBody);
// The entry that holds the socket, or none.
PendingRequest *FindPendingRequest(SOCKET socket);

// Child ids of the main window.
enum {
    ID_LOCAL_PANE = 100,
    ID_CHAT_WINDOW = 101,
    ID_STATUS_BAR = 150,
    ID_MAIN_TOOLBAR = 170,
};

BOOL MainOnCreate(HWND hwnd, LPCREATESTRUCTA create);
void MainOnDestroy(HWND hwnd);
void MainOnCommand(HWND hwnd, int id);
void MainOnInitMenu(HWND hwnd, HMENU menu);
void MainOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event);

// Lays the children out in the client area again.
void LayoutMainWindow(HWND hwnd);
// Makes ChatFont from ChatLogFont, measures it and lays out again.
void ApplyChatFont(HWND hwnd);
// The font dialog; the settings are saved whether OK or Cancel.
void ChooseChatFont(HWND hwnd);
// Topmost or not, without moving, sizing or activating; remember stores the
// switch in AlwaysOnTop.
void SetAlwaysOnTop(HWND hwnd, int on, int remember);
