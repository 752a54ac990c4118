// The status bar "MirvakStatus".
#pragma once

#include <windows.h>

// The bitmaps every status bar shares, loaded once at start-up.
BOOL LoadStatusBarResources();
void FreeStatusBarResources();
