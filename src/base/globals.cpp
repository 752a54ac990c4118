/*
 * Storage for the program-wide state; all of it starts as zero or null except the chat measures
 * and CommandSocket, since WinSock's mark for no socket is not zero.
 */
#include "base/globals.h"

HINSTANCE AppInstance;
char *ResStringRing;
int ResStringSlot;
char *AppName;
SettingsBlock *Settings;
UserRecord *LocalUser;
UINT HelpHookMsg;
HHOOK HelpHook;
SOCKET CommandSocket = INVALID_SOCKET;
HWND ModelessDialog;
HWND MainWindow;
HWND StatusWindow;
HWND MainToolbar;
HWND LocalWindow;
char *AnswerMessage;
char *ConferenceMessage;
char *MacroTable;
LOGFONTA ChatLogFont;
HFONT ChatFont;
int ChatCharWidth = 8;
int ChatLineHeight = 15;
COLORREF ChatFontColor;
int AlwaysOnTop;
int HearAll;
