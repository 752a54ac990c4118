// The F1-F12 macros, as the main window reaches them.
#pragma once

#include <windows.h>

#include <cstdint>

struct ConnectionRecord;

enum { MACRO_TABLE_SIZE = 3336 };

// Macros are spoken to peers instead of typed (menu 99); not saved.
extern int SayMacros;

// Reads the twelve macros and rebuilds the Macros menu.
void LoadMacros(HWND mainWindow);
// Writes the twelve macros and rebuilds the Macros menu.
void SaveMacros(HWND mainWindow);
void RebuildMacroMenu(HWND mainWindow);
void EditMacros(HWND mainWindow);
void ToggleSayMacros(HWND mainWindow);
void PlayMacro(HWND window, int index, int toPeers);

// Builds and queues one MSPK record with the text; dropped when it does not fit.
void QueueMacroSpeakRecord(ConnectionRecord *record, const char *text);

// A received MSPK record: the whole record (word and length included),
// length bytes at data, as the in-band dispatcher hands it to the media
// subsystem.  The caller keeps the bytes.  FALSE when the connection went
// away while the text was typed into its window.
BOOL HandleMacroSpeakRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length);
