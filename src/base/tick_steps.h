// The subsystems' parts of the main window's one-second tick.
//
// The shell owns the clock (timer 1 of the main window); what each second
// means to a subsystem (a worker window's time-out, a wait for the browser,
// a refresh that falls due) is that subsystem's own step, which it
// registers once at start-up.  The shell registers the subsystems in their
// order (shell/subsystems.cpp), so the steps run in that order every
// second.
#pragma once

#include <winsock2.h>
#include <windows.h>

// One second has passed; timerId is passed on as the wParam of every tick
// relayed to a worker window.
typedef void (*TickStep)(HWND mainWindow, UINT_PTR timerId);

// Once per subsystem at start-up; a step registered again is ignored.
void RegisterTickStep(TickStep step);
// Every registered step, in the order of registration.
void RunTickSteps(HWND mainWindow, UINT_PTR timerId);
// A tick relayed to a worker window that counts time itself: posted, so
// the worker sees it once the main window's tick is over.  Nothing without
// a window.
void PostTick(HWND worker, UINT_PTR timerId);
