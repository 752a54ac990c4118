// The chat code's own part of the one-second tick.  (What the other
// subsystems hand the chat connection is chat/transport.h.)
#include "base/tick_steps.h"
#include "chat/command_port.h"
#include "chat/connection.h"

namespace {

void ChatOnTick(HWND mainWindow, UINT_PTR timerId)
{
    (void)mainWindow;
    AgeCommandPortSockets();
    // Each connection counts its own time-outs on the relayed tick.
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        PostTick(c->window, timerId);
}

} // namespace

void RegisterChat()
{
    RegisterTickStep(ChatOnTick);
}
