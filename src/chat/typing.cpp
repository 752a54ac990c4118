// The local typing pane's text.
#include "chat/typing.h"

void ClearLocalPane()
{
    // placeholder: the local pane's text comes with the chat subsystem
}

void SetLocalBufferSize(uint32_t bytes)
{
    // placeholder: the local pane's text comes with the chat subsystem
    (void)bytes;
}

void SetLocalPaneColor(uint8_t color)
{
    // placeholder: the local pane's text comes with the chat subsystem
    (void)color;
}
