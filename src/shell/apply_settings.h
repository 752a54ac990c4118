// Settings that take effect in open windows: the shell loads a user's
// settings and applies them, and applies what a settings dialog changed.
#pragma once

#include <windows.h>

#include <cstdint>

// Resolves the current user's file, reads every key it holds and applies
// them: at the main window's creation and at each switch of the local user.
void LoadSettings(HWND mainWindow);
// Makes the user of that address (user@host) the local user: what only the
// open windows hold of the old user goes into the old user's file first,
// then the new user's settings are loaded.
void SwitchLocalUser(HWND mainWindow, const char *address);
// New buffer sizes reach the local pane and every peer pane, which are
// reallocated and cleared when their size changes.
void ApplyBufferSizes(uint32_t localBytes, uint32_t remoteBytes);
// Menu Save Window Info: the main window's and every conference window's
// placement.
void SaveWindowPlacements(HWND mainWindow);
