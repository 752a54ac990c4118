// The custom window messages, one catalogue for the whole program.
//
// A value means something only inside the window class that handles it:
// the same offset carries different messages in different classes (+10,
// +100, +101, +109 and +130 are each used more than once), so every name
// below states its receiver.
//
// Ownership rules, for every message:
//  - A global block passed in lParam of a POSTED message belongs to the
//    receiver from the moment it is posted; the receiver frees it once it
//    has handled the message, also when it decides to do nothing with it.
//    The sender never touches a posted block again.
//  - A pointer passed with a SENT message stays the sender's; the receiver
//    copies what it needs before returning, unless a line below says the
//    receiver frees it.
//  - Socket notifications follow WinSock: wParam the socket, LOWORD(lParam)
//    the event (FD_READ 1, FD_WRITE 2, FD_ACCEPT 8, FD_CONNECT 16,
//    FD_CLOSE 32), HIWORD(lParam) the error (0 none).
//
// Offsets left unused: +6 to +8, +14 to +16, +103, +107, +108, +118.
#pragma once

#include <windows.h>

// +1 to +26: the toolbar's own messages ("MirvakTool"; sent; wParam a
// command id or index, lParam a value).  Listed with the toolbar control.
#define UM_TB_FIRST (WM_USER + 1)
#define UM_TB_LAST (WM_USER + 26)

// "SpeechHandler": end of a spoken phrase, posted by the speech engine from
// its own thread.  wParam/lParam are the engine's.
#define UM_SPEECHDONE (WM_USER + 10)
// The dialog holding an "xyGraph": the picked point changed (sent).
// lParam = MAKELONG(x value, y value).
#define UM_XYGRAPHCHANGED (WM_USER + 10)

// Socket events, to the owner of each socket: the main window, "MirvakRemote",
// "MirvakConference", "MirvakRegister", "MirvakRegLcl", the Chat Connection
// dialog, "MirvakTransmit", "MirvakReceive", "MirvakPicsXmit",
// "MirvakPicsRecv", "MirvakVoice".  Posted by WinSock, and by every producer
// of output as a send kick (lParam = FD_WRITE; at most one kick waits).
#define UM_SOCKETEVENT (WM_USER + 100)
// "MVDCPersonList", "MVKTSoundList": scroll one row (sent by their sliders);
// wParam 1 down, 0 up.
#define UM_SCROLLONEROW (WM_USER + 100)

// "MirvakRegister", "MirvakRegLcl", the Chat Connection dialog: an
// asynchronous host look-up finished (WSAAsyncGetHostByName).  wParam the
// task handle, lParam buffer length and error; the buffer is the requester's.
#define UM_HOSTRESOLVED (WM_USER + 101)
// "MVDCPersonList", "MVKTSoundList": scroll three rows (sent); wParam 1 down.
#define UM_SCROLLTHREEROWS (WM_USER + 101)

// Main window: switch the local user (sent).  lParam the new user's address,
// the sender's.  The main window writes into the old user's file what only
// its open windows hold, then loads the new user's settings and applies
// them to the open windows before the send returns.
#define UM_SWITCHUSER (WM_USER + 102)

// "MirvakStatus": show a text (sent by ReportMessage mode 1).  lParam the
// text, the sender's; the bar copies at most 255 characters.
#define UM_STATUSTEXT (WM_USER + 104)
// "MirvakStatus": network activity (sent); wParam 1 sending, 2 receiving.
#define UM_NETACTIVITY (WM_USER + 105)

// Main window: open a connection (posted).  wParam 0: lParam a
// ConnectRequest; 1: a PeerAddress; 2: open the address book; 3: open it in
// join mode (2 and 3: an address block or 0).  The main window frees the
// block and, for kind 0, the request's address and subject blocks.
#define UM_CONNECTREQUEST (WM_USER + 106)

// Main window: start a conference (posted).  wParam 1 host moderated,
// 4 host unmoderated, 2 join.  lParam: join, an address block or 0 (freed
// after the look-up has started); host, a PeerAddress or 0 (freed after
// OpenConferenceWindow returned).
// "MirvakConference": the window joins (posted to itself, wParam 0, lParam
// a PeerAddress it frees).
#define UM_STARTCONFERENCE (WM_USER + 109)

// "MirvakConference": send the typed line (posted to itself).  lParam a
// global copy of the line, passed on with UM_CONFOWNLINE; with wParam
// non-zero the window frees it.
#define UM_CONFSENDLINE (WM_USER + 110)
// "MirvakConfMod", "MirvakConfAud": show a received line (posted).  wParam
// the colour byte; lParam a global copy of the line, freed by the pane.
#define UM_CONFSHOWLINE (WM_USER + 111)

// "MirvakVoice" (posted by the voice panel or the voice window itself).
#define UM_VOICETALK (WM_USER + 112)       // lParam 0 start capture, else stop
#define UM_VOICETHRESHOLD (WM_USER + 113)  // lParam threshold 0-127
#define UM_VOICERESOLUTION (WM_USER + 114) // lParam 0 low, 1 high resolution
#define UM_VOICEREPLAY (WM_USER + 115)
// "MVVoice": the replay ended (sent).
#define UM_VOICEREPLAYDONE (WM_USER + 116)
// "MirvakVoice": lParam 0 full, 1 half duplex (posted).
#define UM_VOICEDUPLEX (WM_USER + 117)
// "MirvakVoice": hang up (sent by the main menu, posted by the panel).
#define UM_VOICEHANGUP (WM_USER + 119)
// "MVVoice": capture stopped (posted; the panel ignores it).
#define UM_VOICECAPTURESTOPPED (WM_USER + 120)

// "MVFileXfer": progress (posted only when none is queued).  lParam points
// at the transfer record's running byte count: not a block.
#define UM_XFERPROGRESS (WM_USER + 121)

// "MirvakConference", from the conference controller (posted); lParam a
// person entry (not a block) or 0.
#define UM_CONFDIRECTCONNECT (WM_USER + 122)
#define UM_CONFPRIVATE (WM_USER + 123)
#define UM_CONFNAMETOINPUT (WM_USER + 124)
#define UM_CONFCHOOSE (WM_USER + 125)
#define UM_CONFREMOVE (WM_USER + 126)
#define UM_CONFRESETFLAGS (WM_USER + 127)
// "ConDCButtons": the person list changed (sent).  wParam 1 load always,
// 0 only when the controller shows this conference; lParam the list head.
#define UM_CONFPERSONSCHANGED (WM_USER + 128)

// Main window: restore the topmost state (posted; no parameters).
#define UM_RESTORETOPMOST (WM_USER + 129)

// "MVKTSoundList" (posted; wParam 1 also re-lay out) and the WhiteSlate
// participants dialog (sent): reload the list.
#define UM_REFRESHLIST (WM_USER + 130)

// Main window: a file was received (posted).  lParam a global copy of its
// name in the download directory, freed by the main window.
#define UM_FILERECEIVED (WM_USER + 131)

// "MirvakRegister", "MirvakRegLcl": the server address is known, connect
// (posted by the worker to itself).
#define UM_REGCONNECT (WM_USER + 132)

// "WBSessionManager": a peer can draw (sent; lParam the ConnectionRecord).
#define UM_WBPEERREADY (WM_USER + 133)
// "WBSessionManager": a peer left (sent; lParam the ConnectionRecord).
#define UM_WBPEERGONE (WM_USER + 134)
// "WBSessionManager": whiteboard data arrived (sent).  lParam points at
// {ConnectionRecord, data block}; the handler frees the data block.
#define UM_WBDATA (WM_USER + 135)
// "WBSessionManager": a peer with an older WhiteSlate joined (posted).
// lParam a global copy of the peer's name, freed by the handler.
#define UM_WBOLDERPEER (WM_USER + 136)

// "MirvakConfMod", "MirvakConfAud": the user's own line (posted).  wParam
// the colour byte; lParam the block of UM_CONFSENDLINE, freed by the pane.
#define UM_CONFOWNLINE (WM_USER + 137)

// "MVVoice": input and output levels (posted; lParam the level).
#define UM_VOICEINLEVEL (WM_USER + 138)
#define UM_VOICEOUTLEVEL (WM_USER + 139)

// "MirvakConference": hear a person's text spoken (posted; lParam a person
// entry).
#define UM_CONFHEAR (WM_USER + 140)
// "MirvakConference": the visitors changed (sent).
#define UM_CONFVISITORS (WM_USER + 141)

// The registered message "HelpHookMessage" (HelpHookMsg): F1 help, posted by
// the message-filter hook to the dialog on top (which acts as if its Help
// button 101 was pressed) or to the main window for menus (wParam 2).
