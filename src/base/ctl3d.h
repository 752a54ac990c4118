// The three-dimensional look of dialog controls, where the library exists.
#pragma once

#include <windows.h>

// Registers with CTL3D32 and asks it to subclass this instance's dialogs;
// does nothing where the library is absent.
void Ctl3dStart(HINSTANCE instance);
void Ctl3dStop(HINSTANCE instance);
