// What the bars ask of the chat connections and the local typing pane.
#include "chat/connection_state.h"

#include "chat/connection.h"
#include "chat/core/colors.h"

namespace {
const uint32_t kConnected = 32;
}

BOOL AnyConnectionConnected()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->state & kConnected)
            return TRUE;
    return FALSE;
}

uint8_t GetLocalPaneColor()
{
    // placeholder: LocalTextRecord comes with the local typing pane
    return START_TEXT_COLOR;
}

void SendColor(uint8_t colour, ConnectionRecord *record)
{
    // placeholder: COLR records come with the chat stream
    (void)colour;
    (void)record;
}
