// F1 help: the message-filter hook and the one path to the help file.
#pragma once

#include <windows.h>

LRESULT CALLBACK HelpMessageFilterHook(int code, WPARAM wParam, LPARAM lParam);
