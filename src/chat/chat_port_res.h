// Resource ids of the command port's callee side, the Chat Request dialog
// and the call-blocking book.  Shared by C++ and the resource script, so
// plain #defines only.
#pragma once

// Chat Request
#define IDD_CHAT_REQUEST 3008
#define IDC_CHATREQ_ADDRESS 131
#define IDC_CHATREQ_SUBJECT 132
#define IDC_CHATREQ_YES 133
#define IDC_CHATREQ_NO 134
#define IDC_CHATREQ_HANDLE 135

// Mirvak Call Blocking Book
#define IDD_BLOCK_BOOK 3028
#define IDC_BLOCK_HELP 101
#define IDC_BLOCK_EDIT 400
#define IDC_BLOCK_ADD 401
#define IDC_BLOCK_REMOVE 402
#define IDC_BLOCK_LIST 403
#define IDC_BLOCK_MIRVAK 404
#define IDC_BLOCK_IP 405
#define IDC_BLOCK_DOMAIN 406
#define IDC_BLOCK_LABEL 407

// String table
#define IDS_BLOCK_LABEL_ADDRESS 2746 // "Mirvak Address (User@Host):"
#define IDS_BLOCK_LABEL_IP 2747      // "Specific IP Address (123.45.67.89):"
#define IDS_BLOCK_LABEL_DOMAIN 2748  // "Domain IP Address (123.45.67):"
#define IDS_CHAT_ESTABLISHED 3440    // "Chat connection established.  Chatting with %s."
#define IDS_CONNECTED_TO_MINOR 3441  // "You are connected to a minor."
#define IDS_OLD_VOICE_REQUEST 3442   // "%s@%s has attempted to establish a voice connection ..."
