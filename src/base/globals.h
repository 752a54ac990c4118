// The records and handles that live for the whole run.
#pragma once

#include <winsock2.h>
#include <windows.h>

struct SettingsBlock;
struct UserRecord;

extern HINSTANCE AppInstance;   // every resource, dialog and window
extern char *ResStringRing;     // ten 256-byte slots for LoadResString
extern int ResStringSlot;       // the slot the next LoadResString fills
extern char *AppName;           // "Mirvak": main class, menu, box caption
extern SettingsBlock *Settings; // the current user's paths and servers
extern UserRecord *LocalUser;   // the local identity
extern UINT HelpHookMsg;        // registered "HelpHookMessage", 0 if none
extern HHOOK HelpHook;          // the F1 message-filter hook
extern SOCKET CommandSocket;    // the listening command port
extern HWND ModelessDialog;     // fed to IsDialogMessage by the loop

// The main window and the children it lays out.  The shell makes them;
// every part of the program reports to the status bar and asks the main
// window for work through these handles.
extern HWND MainWindow;    // stored first thing at creation
extern HWND StatusWindow;  // "MirvakStatus", child id 150
extern HWND MainToolbar;   // "MirvakTool", child id 170
extern HWND LocalWindow;   // "MirvakLocal", child id 100

// Child ids of the main window.
enum {
    ID_LOCAL_PANE = 100,
    ID_CHAT_WINDOW = 101,
    ID_STATUS_BAR = 150,
    ID_MAIN_TOOLBAR = 170,
};

// Allocated when the main window is created: the answering-machine
// message, the conference welcome message (256 bytes each) and the twelve
// macros.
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

#define RES_STRING_SLOTS 10
#define RES_STRING_SLOT_SIZE 256
#define APP_NAME_SIZE 256
#define COMMAND_PORT 13223
