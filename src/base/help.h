// F1 help: the message-filter hook and the one path to the help file.
#pragma once

#include <windows.h>

// The main thread's message-filter hook: F1 in a dialog posts HelpHookMsg
// to the dialog (and is swallowed); F1 in a menu posts it with wParam 2 to
// the main window, which knows the item last selected.
LRESULT CALLBACK HelpMessageFilterHook(int code, WPARAM wParam, LPARAM lParam);

// For a dialog procedure: when msg is HelpHookMsg, presses the dialog's
// Help button (command 101) and returns TRUE.
BOOL PressHelpOnHook(HWND dialog, UINT msg);

// Every Help button, F1 and the menu's help go through here.  command is
// HELP_CONTENTS or HELP_CONTEXT (with the context).  WinHelp runs only when
// MIRVAK.HLP is in the install directory: on a missing file it would stop
// the whole program behind its own error box.  Otherwise the main status
// bar says that help is not installed.  TRUE when WinHelp was started.
BOOL ShowHelp(HWND owner, UINT command, DWORD context);

// The help file's full path (260 characters); false, with path empty, when
// the install directory is not set or its path too long to name it whole.
bool GetHelpFilePath(char *path);
