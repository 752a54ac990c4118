// The main window's one-second tick: it forwards the tick to every worker
// window and counts down what waits on time.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// The check of the command socket runs while this is set (from the main
// window's creation to the start of its destruction).
extern bool CommandPortWanted;

void MainOnTimer(HWND hwnd, UINT_PTR timerId);
