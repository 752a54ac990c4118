// The main window's one-second tick: it keeps the command port listening,
// counts down the open request dialogs, and runs every subsystem's own step
// (base/tick_steps.h), which relays the tick to that subsystem's worker
// windows and counts down what it waits for.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// The check of the command socket runs while this is set (from the main
// window's creation to the start of its destruction).
extern bool CommandPortWanted;

// The main window's one-shot timer, set when its creation is over: the
// partial files that receives killed in the middle left behind are
// removed then, once the window is up, not while start-up waits for it.
const UINT_PTR LEFTOVERS_TIMER = 2;

void MainOnTimer(HWND hwnd, UINT_PTR timerId);
