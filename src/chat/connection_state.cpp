// What the bars ask of the chat connections and the local typing pane.
#include "chat/connection_state.h"

#include "chat/connection.h"

BOOL AnyConnectionConnected()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->state & CONN_CONNECTED)
            return TRUE;
    return FALSE;
}
