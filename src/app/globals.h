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

#define RES_STRING_SLOTS 10
#define RES_STRING_SLOT_SIZE 256
#define APP_NAME_SIZE 256
#define COMMAND_PORT 13223
