// Private chat with one of the connected peers.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

// 1 none, 8 requested by this copy, 32 active.
extern uint32_t PrivateChatState;
extern ConnectionRecord *PrivateChatPeer;

// Starts or ends a private chat (none: the user picks the peer).
void TogglePrivateChat(HWND owner, ConnectionRecord *record);
