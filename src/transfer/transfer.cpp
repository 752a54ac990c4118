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

int HandleTransferRequest(HWND mainWindow, SOCKET socket, const uint8_t *xfer, uint32_t size)
{
    // placeholder: transfer requests come with the transfer subsystem
    (void)mainWindow, (void)socket, (void)xfer, (void)size;
    return 0;
}

int TakeFileConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    // placeholder: the file send comes with the transfer subsystem
    (void)socket, (void)id, (void)callerAddress;
    return 0;
}

int TakePictureConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    // placeholder: the picture send comes with the transfer subsystem
    (void)socket, (void)id, (void)callerAddress;
    return 0;
}

BOOL HandleTransferRecord(ConnectionRecord *record, const uint8_t *word, const uint8_t *data, uint32_t length)
{
    // placeholder: transfer records come with the transfer subsystem
    (void)record, (void)word, (void)data, (void)length;
    return TRUE;
}

BOOL HandleTransferReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    // placeholder: transfer replies come with the transfer subsystem
    (void)record, (void)nack, (void)id, (void)value;
    return FALSE;
}

void EndTransfersOf(ConnectionRecord *record)
{
    // placeholder: transfers bound to a connection come with the transfer subsystem
    (void)record;
}

BOOL ShowSavedPicture(HWND owner, const char *path)
{
    // placeholder: the picture viewer comes with the transfer subsystem
    (void)owner, (void)path;
    return FALSE;
}
