// Private chat with one of the connected peers: while one is requested or
// active, typed text goes to that peer alone.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

// 1 none, 8 requested by this copy, 32 active.
enum : uint32_t {
    PRIVATE_NONE = 1,
    PRIVATE_REQUESTED = 8,
    PRIVATE_ACTIVE = 32,
};
extern uint32_t PrivateChatState;
// The partner while a private chat is requested or active, else none.
extern ConnectionRecord *PrivateChatPeer;
// The id of the current request or private chat, network order.
extern uint32_t PrivateChatId;

// Starts or ends a private chat (none: the only peer, or the user picks).
void TogglePrivateChat(HWND owner, ConnectionRecord *record);

// PRIV and NPRV with PrivateChatId; 0 when nothing was queued.
int SendPrivRequest(ConnectionRecord *record);
int SendPrivEnd(ConnectionRecord *record);

// A peer's PRIV: refused while busy, else the user is asked.
void HandlePrivRequest(const uint8_t *data, uint32_t length, ConnectionRecord *record);
// A peer's NPRV: ends the private chat when it comes from the partner
// with the private chat's id.
void HandlePrivEnd(const uint8_t *data, uint32_t length, ConnectionRecord *record);
// The private chat's share of the in-band replies: TRUE when the reply was
// the answer to this copy's request.
BOOL HandlePrivReply(bool nack, uint32_t id, ConnectionRecord *record);

// Asks the user with the Private Chat Request dialog (90 seconds): 1 yes.
int AskPrivRequest(HWND mainWindow, uint32_t id, ConnectionRecord *record);
INT_PTR CALLBACK PrivReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The partner's connection is closing: the private chat ends without a
// word to the peer.
void PrivateChatConnectionClosed(ConnectionRecord *record);
