// The local typing pane's text, as other windows change it.
#pragma once

#include <cstdint>

// Blanks the local pane and restarts its history.
void ClearLocalPane();
// The new byte size of the local pane's buffers.
void SetLocalBufferSize(uint32_t bytes);
// A reload of the settings: the pane takes the colour byte and marks it in
// its history.
void SetLocalPaneColor(uint8_t color);
