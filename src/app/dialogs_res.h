// Resource ids of the shell's settings dialogs, the local users' dialog and
// the credits.  Shared by C++ and the resource script, so plain #defines
// only.
#pragma once

// Every dialog's Help button.
#define IDC_HELP_BUTTON 101

// About Mirvak
#define IDD_ABOUT 3000
#define IDC_ABOUT_ADDRESS 181
#define IDC_ABOUT_CREDITS 182
#define IDC_ABOUT_INFO 183
#define IDC_ABOUT_VERSION 184

// Remote Answering Machine Message
#define IDD_REMOTE_ANSWER 3001
#define IDC_REMOTE_ANSWER_FROM 461
#define IDC_REMOTE_ANSWER_TEXT 462

// Files and Directories
#define IDD_FILE_DIRS 3002
#define IDC_BROWSE_ALERT_WAVE 190
#define IDC_DOWNLOAD_DIR 191
#define IDC_ALERT_WAVE 192
#define IDC_BOOK_DIR 194
#define IDC_SOUNDS_DIR 195
#define IDC_BROWSE_DOWNLOAD_DIR 196
#define IDC_BROWSE_BOOK_DIR 197
#define IDC_BROWSE_SOUNDS_DIR 198

// Answering Machine Message
#define IDD_ANSWER_MESSAGE 3005
#define IDC_ANSWER_MESSAGE 451

// Runtime Configuration
#define IDD_RUNTIME 3014
#define IDC_FILE_PROMPT 161
#define IDC_FILE_REFUSE 162
#define IDC_CHAT_PROMPT 163
#define IDC_CHAT_REFUSE 164
#define IDC_LOCAL_BUFFER 165
#define IDC_REMOTE_BUFFER 166
#define IDC_CRUISE_PROMPT 167
#define IDC_CRUISE_REFUSE 168
#define IDC_VOICE_PROMPT 169
#define IDC_VOICE_REFUSE 170
#define IDC_USE_COLORS 440
#define IDC_VIDEO 441

// Pick a Party
#define IDD_PICK_PARTY 3015
#define IDC_PARTY_LIST 411

// Vorn Host Configuration
#define IDD_VORN_HOST 3019
#define IDC_VORN_URL 491
#define IDC_VORN_REGISTER 492

// Mirvak WhitePages notice
#define IDD_WHITE_PAGES 3032
#define IDC_WHITE_PAGES_QUIET 900

// Video Setup
#define IDD_VIDEO 3033
#define IDC_NO_ADVANCED_GRAPHICS 910

// Add User Information
#define IDD_ADD_USER 3034
#define IDC_USER_ADDRESS 730
#define IDC_USER_DIR 731
#define IDC_USER_BROWSE 732

// Locate (the directory picker's template for the open-file dialog)
#define IDD_LOCATE 3036

// Credits
#define IDD_CREDITS 9943
#define IDB_CREDITS_SHEET 102
#define IDB_CREDITS_PAGE 103

// Strings
#define IDS_FILTER_SOUNDS 3           // "Sounds (*.wav)|*.wav|"
#define IDS_EXT_WAV 4                 // "wav"
#define IDS_BAD_ADDRESS 2736          // "Mirvak ID needs to be in user@host format."
#define IDS_USER_ENTRY_FAILED 2737    // "Unable to create user information in specified directory."
#define IDS_USER_DIR_FAILED 2738      // "Unable to create directory, please check information entered."
#define IDS_USER_FILE_EXISTS 2739     // "Mirvak file already exists in specified directory."
#define IDS_BAD_USER_DIR 2740         // "Invalid directory specified.  Enter drive and directory, ..."
#define IDS_WINSOCK_INFO 2741         // "Winsock information -\r\n%s\r\n%s"
#define IDS_USER_EXISTS 2742          // the address is already a local user
#define IDS_TITLE_SOUND_FILE 2807     // "Sound File Select"
#define IDS_TITLE_BROWSE_DIR 2818     // "Browse for Directory"
#define IDS_CREDITS_FONT 9131         // "Arial"
#define IDS_CREDITS_FIRST 9302        // 9302-9314: the credits page's texts
#define IDS_CREDITS_LAST 9314
