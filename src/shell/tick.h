// The main window's one-second tick: it forwards the tick to every worker
// window and counts down what waits on time.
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
