// Resource ids of the shell's settings dialogs and the credits.  Shared by C++ and the resource script, so plain #defines
// only.
#pragma once

// About Mirvak
#define IDD_ABOUT 3000
#define IDC_ABOUT_ADDRESS 181
#define IDC_ABOUT_CREDITS 182
#define IDC_ABOUT_INFO 183
#define IDC_ABOUT_VERSION 184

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

// Credits
#define IDD_CREDITS 9943
#define IDB_CREDITS_SHEET 102
#define IDB_CREDITS_PAGE 103

// Strings
#define IDS_WINSOCK_INFO 2741         // "Winsock information -\r\n%s\r\n%s"
#define IDS_CREDITS_FONT 9131         // "Arial"
#define IDS_CREDITS_FIRST 9302        // 9302-9314: the credits page's texts
#define IDS_CREDITS_LAST 9314
