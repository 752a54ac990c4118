// File and picture transfers, as the main window reaches them.
#pragma once

#include <windows.h>

#include <cstdint>

struct TransferRecord;

extern TransferRecord *FileTransfer;    // the file transfer, or none
extern TransferRecord *PictureTransfer; // the picture transfer, or none

HWND TransferWindowOf(TransferRecord *record);
uint32_t TransferStateOf(TransferRecord *record);

// Creates a transfer worker window of the class; path block or none.
HWND CreateTransferWindow(HWND parent, const char *className, char *path);
