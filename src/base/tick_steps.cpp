// The registered steps of the one-second tick.
#include "base/tick_steps.h"

#include <cstddef>

namespace {

// One step for each of the eight subsystems, with room to spare.
const size_t kMaxSteps = 16;
TickStep Steps[kMaxSteps];
size_t StepCount;

} // namespace

void RegisterTickStep(TickStep step)
{
    if (!step || StepCount == kMaxSteps)
        return;
    for (size_t i = 0; i < StepCount; i++)
        if (Steps[i] == step)
            return;
    Steps[StepCount++] = step;
}

void RunTickSteps(HWND mainWindow, UINT_PTR timerId)
{
    for (size_t i = 0; i < StepCount; i++)
        Steps[i](mainWindow, timerId);
}

void PostTick(HWND worker, UINT_PTR timerId)
{
    if (worker)
        PostMessageA(worker, WM_TIMER, timerId, 0);
}
