// Resource ids of the command port's callee side and the Chat Request
// dialog.  Shared by C++ and the resource script, so
// plain #defines only.
#pragma once

// Chat Request
#define IDD_CHAT_REQUEST 3008
#define IDC_CHATREQ_ADDRESS 131
#define IDC_CHATREQ_SUBJECT 132
#define IDC_CHATREQ_YES 133
#define IDC_CHATREQ_NO 134
#define IDC_CHATREQ_HANDLE 135

// String table
#define IDS_CHAT_ESTABLISHED 3440    // "Chat connection established.  Chatting with %s."
#define IDS_CONNECTED_TO_MINOR 3441  // "You are connected to a minor."
#define IDS_OLD_VOICE_REQUEST 3442   // "%s@%s has attempted to establish a voice connection ..."
