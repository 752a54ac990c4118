/*
 * Holds the shell's shared state, all zero at start except CommandSocket.
 */
#include "app/globals.h"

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
