// Private chat.
#include "chat/private_chat.h"

uint32_t PrivateChatState = 1;
ConnectionRecord *PrivateChatPeer;

void TogglePrivateChat(HWND owner, ConnectionRecord *record)
{
    // placeholder: private chat comes with the chat subsystem
    (void)owner, (void)record;
}
