// File and picture transfers, as the main window reaches them.
#include "transfer/transfer.h"

TransferRecord *FileTransfer;
TransferRecord *PictureTransfer;

HWND TransferWindowOf(TransferRecord *record)
{
    // placeholder: transfer records come with the transfer subsystem
    (void)record;
    return nullptr;
}

uint32_t TransferStateOf(TransferRecord *record)
{
    // placeholder: transfer records come with the transfer subsystem
    (void)record;
    return 0;
}

HWND CreateTransferWindow(HWND parent, const char *className, char *path)
{
    // placeholder: file sending comes with the transfer subsystem
    (void)parent, (void)className, (void)path;
    return nullptr;
}
