// The Call Blocking Book dialog of the Setup menu.
#pragma once

#include <windows.h>

// The Call Blocking Book dialog; changes are written at once.
void EditBlockBook(HWND owner);

