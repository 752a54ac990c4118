// Resource ids of the shell's own texts: start-up, the main window and the
// tick.  Shared by C++ and the resource script, so plain #defines only.
#pragma once

#define IDS_APPNAME 2000          // "Mirvak"
#define IDS_INIFILE 2102          // "MIRVAK.INI"
#define IDS_SOCKET_CLOSED 2634
#define IDS_HELPHOOK_MESSAGE 2800 // "HelpHookMessage"
#define IDS_MAIN_TITLE 2802
#define IDS_CHAT_REQUESTED 2567     // "Chat requested. Waiting for response."
#define IDS_NO_TIMER 2625           // "Cannot create timeout timer."
#define IDS_REMOTE_CLOSED 2637      // "Remote host closed connection."
#define IDS_REQUESTER_ERROR 2638    // "Error on connection to requesting host, error %d: %s"
#define IDS_REQUESTER_GONE 2639     // "Connection to host requesting chat terminated."
