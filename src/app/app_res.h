// Resource ids of the application shell.  Shared by C++ and the resource
// script, so plain #defines only.
#pragma once

#define IDI_MIRVAK 301

// String table
#define IDS_APPNAME 2000          // "Mirvak"
#define IDS_INIFILE 2102          // "MIRVAK.INI"
#define IDS_WSASTARTUP_FAILED 2506
#define IDS_WSA_VERSION 2507
#define IDS_COMMAND_SOCKET 2508
#define IDS_SOCKET_CLOSED 2634
#define IDS_HELPHOOK_MESSAGE 2800 // "HelpHookMessage"
#define IDS_MAIN_TITLE 2802
// 2900-2950: WinSock error texts (app/core/shared.h)
