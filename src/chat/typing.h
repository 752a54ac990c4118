// The local typing pane ("MirvakLocal", child 100 of the main window): what
// the user types goes at once, byte by byte, to every eligible chat
// connection and is drawn in the pane's own grid.
#pragma once

#include <windows.h>

#include <cstdint>

struct TextRecord;

// The pane's text record while the pane exists, else none.
extern TextRecord *LocalTextRecord;

// The character handler: each repetition of the byte goes to the peers
// (the private partner alone during a private chat, never answering-machine
// connections) and is drawn in the pane.
void LocalOnChar(HWND pane, uint8_t byte, int repeat);

// Blanks the local pane and restarts its history.
void ClearLocalPane();
// The new byte size of the local pane's buffers.
void SetLocalBufferSize(uint32_t bytes);
// A reload of the settings: the pane takes the colour byte and marks it in
// its history.
void SetLocalPaneColor(uint8_t color);
// The pane's colour into the current user's file (LAST_COLORS), where the
// pane takes it from when it is made.
void SaveLocalPaneColor();
// The colour of the local history's header (the colour the pane was last
// cleared in); what a peer's pane starts from.
uint8_t GetLocalPaneBaseColor();
