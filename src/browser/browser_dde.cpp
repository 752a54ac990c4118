// The mirvak: links that the browser hands this program: a call to a
// user@host, or a conference join.
#include "base/core/shared.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "browser/browser.h"
#include "browser/core/browser_core.h"
#include "chat/connection.h"

// Turns a mirvak: link into a message posted to the main window, so the call or the join is taken
// up from its message queue and not inside FollowMirvakLink. ParseMirvakLink picks the kind, and
// each kind has its own posting function. Both copy the address into a global block, because the
// url may be gone by the time the message is read. A block that was posted belongs to the message;
// one that could not be posted is freed here.
void PostCallAddress(HWND mainWindow, const char *address)
{
    ConnectRequest *request = (ConnectRequest *)AllocGlobalMem(sizeof(ConnectRequest));
    char *block = (char *)AllocGlobalMem(LINK_ADDRESS_SIZE);
    if (!request || !block) {
        FreeGlobalMem(&request);
        FreeGlobalMem(&block);
        return;
    }
    CopyText(block, LINK_ADDRESS_SIZE, address);
    request->address = block;
    if (!PostMessageA(mainWindow, UM_CONNECTREQUEST, 0, (LPARAM)request)) {
        // The request holds only a pointer to the address, so both blocks have to be freed.
        FreeGlobalMem(&block);
        FreeGlobalMem(&request);
    }
}

void PostJoinConference(HWND mainWindow, const char *address)
{
    char *block = (char *)AllocGlobalMem(LINK_ADDRESS_SIZE);
    if (!block)
        return;
    CopyText(block, LINK_ADDRESS_SIZE, address);
    if (!PostMessageA(mainWindow, UM_STARTCONFERENCE, 2, (LPARAM)block))
        FreeGlobalMem(&block);
}

void FollowMirvakLink(HWND mainWindow, const char *url)
{
    const char *rest;
    switch (ParseMirvakLink(url, &rest)) {
    case LINK_CONFERENCE:
        PostJoinConference(mainWindow, rest);
        break;
    case LINK_CALL:
        // With every connection in use the link is dropped, not queued.
        if (ConnectionCount >= MaxConnections || !mainWindow)
            return;
        SetFocus(mainWindow);
        if (IsIconic(mainWindow))
            ShowWindow(mainWindow, SW_RESTORE);
        PostCallAddress(mainWindow, rest);
        break;
    default:
        break;
    }
}
