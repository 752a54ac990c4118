// The one-second tick.
#include "shell/tick.h"

#include "base/core/settings_core.h"
#include "base/globals.h"
#include "base/network.h"
#include "base/request_lists.h"
#include "base/tick_steps.h"
#include "transfer/transfer.h"

bool CommandPortWanted;

namespace {

// Ticks since the command socket was last checked.
uint16_t CommandCheckTicks;
// The socket is checked on every 31st tick.
const uint16_t kCommandCheckTicks = 30;

} // namespace

void MainOnTimer(HWND hwnd, UINT_PTR timerId)
{
    if (timerId == LEFTOVERS_TIMER) {
        KillTimer(hwnd, timerId);
        RemoveTransferLeftovers();
        return;
    }
    if (CommandPortWanted && TickCountUp(&CommandCheckTicks, kCommandCheckTicks)) {
        EnsureCommandSocket(hwnd, &CommandSocket);
        CommandCheckTicks = 0;
    }
    CountDownRequestDialogs();
    // Then every subsystem's own second, in the subsystems' order.
    RunTickSteps(hwnd, timerId);
}
