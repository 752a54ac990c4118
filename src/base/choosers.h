// The file and directory choosers that every part of the program shares.
#pragma once

#include <windows.h>

// The directory picker: non-zero when a directory was chosen; result (260
// characters) then ends with "\".
BOOL BrowseForDirectory(HWND owner, const char *initialDir, char *result);
// The open-file dialog with a title, a filter ("description|pattern|") and
// a default extension from the string table: non-zero when a file was
// chosen into path (260 characters).
BOOL BrowseForFile(HWND owner, char *path, UINT titleId, UINT filterId, UINT extensionId);
// Every occurrence of the text's last character becomes NUL: the filter
// "a|b|" becomes the pairs "a\0b\0" that the file dialogs take.
void ReplaceCharWithNul(char *text);

UINT_PTR CALLBACK LocateHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
