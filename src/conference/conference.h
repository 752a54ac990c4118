// Conferences.
#pragma once

#include <windows.h>

// Starts the conferences marked to start with the program.
void AutoStartConferences(HWND mainWindow);
