// Resource ids that every layer shares: the program icon, the Help button,
// the menu commands (the bars send the same ids) and shared texts.  Shared by C++ and the resource
// script, so plain #defines only.
#pragma once

#define IDI_MIRVAK 301

// Every dialog's Help button.
#define IDC_HELP_BUTTON 101

// The directory picker's template for the open-file dialog, and its title.
#define IDD_LOCATE 3036
// Choosing a sound file.
#define IDS_FILTER_SOUNDS 3           // "Sounds (*.wav)|*.wav|"
#define IDS_EXT_WAV 4                 // "wav"
#define IDS_TITLE_SOUND_FILE 2807     // "Sound File Select"
#define IDS_TITLE_BROWSE_DIR 2818     // "Browse for Directory"

// String table
#define IDS_WSASTARTUP_FAILED 2506
#define IDS_WSA_VERSION 2507
#define IDS_COMMAND_SOCKET 2508
// 2900-2950: WinSock error texts (app/core/shared.h)

// The main window's menu "Mirvak" and the main toolbar's commands (the
// toolbar sends the same ids).
#define IDM_SEND 1
#define IDM_EXIT 2
#define IDM_CLEAR 13
#define IDM_CONNECT 21
#define IDM_DISCONNECT 22
#define IDM_VIEW_LOG 23
#define IDM_ADD_CONNECTIONS 24
#define IDM_ANSWER_MACHINE 25
#define IDM_PRIVATE_CHAT 26
#define IDM_CONFERENCE_MODE 29
#define IDM_FONT 31
#define IDM_LOCAL_INFO 32
#define IDM_BOOK 33
#define IDM_RUNTIME 34
#define IDM_FILE_DIRS 36
#define IDM_SAVE_WINDOW 37
#define IDM_BLOCK_BOOK 38
#define IDM_VOICE_SETTINGS 39
#define IDM_HELP 41
#define IDM_ABOUT 42
#define IDM_LAUNCH_CRUISE 61
#define IDM_STOP_CRUISE 62
#define IDM_VOICE_CHAT 63
#define IDM_WHITE_PAGES 64
#define IDM_SOUND_ADD 66
#define IDM_DRAW 67
#define IDM_ALWAYS_ON_TOP 71
#define IDM_SOUNDS 81      // 81 to 88 all open the SnapSound panel
#define IDM_SOUNDS_LAST 88
#define IDM_ANSWER_MESSAGE 91
#define IDM_VORN_HOST 92
#define IDM_BROWSER 93
#define IDM_CONF_OPTIONS 94
#define IDM_VELD_SERVER 95
#define IDM_SPEECH 96
#define IDM_USERS_GUIDE 97
#define IDM_MACRO_DEFINE 98
#define IDM_SAY_MACROS 99
#define IDM_SOUND_BUTTON 501 // main toolbar Sound
#define IDM_HEAR_ALL 508
#define IDM_SOUND_OPTIONS 701
#define IDM_MACRO_FIRST 4000 // one item per defined macro, 4000 to 4011
#define IDM_MACRO_LAST 4011

// Texts shown by more than one layer
#define IDS_CHAT_CLOSED 2626        // "Chat connection closed."
#define IDS_HELP_MISSING 2660       // status text when MIRVAK.HLP is not installed
#define IDS_INSTALL_PATH_LONG 2661  // a file of the install directory that no whole path names
#define IDS_DISPLAY_REQUESTED 2704  // "Display requested. Waiting for response."
#define IDS_DISPLAY_STARTED 2705    // "Display mode started."
