// Browser control over DDE.
#include "browser/browser.h"

#include "app/core/shared.h"
#include "app/helpers.h"
#include "app/messages.h"
#include "chat/connection.h"

DWORD DdeInstance;

void PostCallAddress(HWND mainWindow, const char *address)
{
    ConnectRequest *request = (ConnectRequest *)AllocGlobalMem(sizeof(ConnectRequest));
    char *block = (char *)AllocGlobalMem(200);
    if (!request || !block) {
        FreeGlobalMem(&request);
        FreeGlobalMem(&block);
        return;
    }
    CopyText(block, 200, address);
    request->address = block;
    if (!PostMessageA(mainWindow, UM_CONNECTREQUEST, 0, (LPARAM)request)) {
        FreeGlobalMem(&block);
        FreeGlobalMem(&request);
    }
}
