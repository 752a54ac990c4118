// Resource ids of the toolbar and the status bar.  Shared by C++ and the
// resource script, so plain #defines only.
#pragma once

// Image strips of the toolbars.
#define IDB_MAIN_TOOLBAR 201 // 10 images of 32 x 29
#define IDB_PEER_TOOLBAR 202 // 10 images of 17 x 16

// Status bar activity lights (36 x 10): idle, sending, receiving, both;
// the first four without a connected peer, the next four with one.
#define IDB_LIGHT_IDLE 206
#define IDB_LIGHT_SEND 207
#define IDB_LIGHT_RECEIVE 208
#define IDB_LIGHT_BOTH 209
#define IDB_LIGHT_LINKED_IDLE 210
#define IDB_LIGHT_LINKED_SEND 211
#define IDB_LIGHT_LINKED_RECEIVE 212
#define IDB_LIGHT_LINKED_BOTH 213
// Answering-machine icon (12 x 10).
#define IDB_ANSWER_OFF 230
#define IDB_ANSWER_ON 231

// Child ids.
#define IDC_STATUS_BAR 150
#define IDC_TOOLBAR 170

// Commands of the peer bar's own buttons and of the separators that are
// shown with them (the other buttons send the main menu's ids, app_res.h).
#define TBCMD_PEER_HOMEPAGE 27
#define TBCMD_PEER_PICTURE 28
#define TBCMD_SEP_HOMEPAGE 502
#define TBCMD_SEP_PICTURE 503
#define TBCMD_SEP_CONFERENCE 504
#define TBCMD_PEER_CONFERENCE 505
#define TBCMD_PEER_PROFILE 506
#define TBCMD_SEP_PROFILE 507

// Tooltip texts.
#define IDS_TIP_CONNECT 10001
#define IDS_TIP_HANG_UP 10002
#define IDS_TIP_CONFERENCE 10003
#define IDS_TIP_SEND_FILE 10004
#define IDS_TIP_WEB_CRUISE 10005
#define IDS_TIP_VOICE 10006
#define IDS_TIP_CLEAR 10007
#define IDS_TIP_SOUND 10008
#define IDS_TIP_WHITESLATE 10009
#define IDS_TIP_WHITEPAGES 10010
#define IDS_TIP_PRIVATE 10011
#define IDS_TIP_HOMEPAGE 10012
#define IDS_TIP_PICTURE 10013
#define IDS_TIP_PROFILE 10014
#define IDS_TIP_COLORS 10015  // "Left button=TextColor, Right button = BGColor"
#define IDS_TIP_CURRENT 10016 // "Current colors"
#define IDS_TIP_SPEECH 10017
#define IDS_TIP_SEND_SOUND 10018
