// Reading the requests that arrive on the command port.
#include "chat/command_port.h"

void ReadIncomingRequest(HWND mainWindow, SOCKET socket, int error, int event, PendingRequest *entry)
{
    // placeholder: command-port requests are read by the chat subsystem
    (void)mainWindow, (void)socket, (void)error, (void)event, (void)entry;
}
