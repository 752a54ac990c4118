// Chat connections.
#include "chat/connection.h"

#include "app/helpers.h"
#include "app/messages.h"
#include "app/core/shared.h"
#include "conference/conference_list.h"
#include "directory/lookup.h"

ConnectionRecord *ConnectionList;
uint16_t ConnectionCount;
uint16_t PendingConnections;

void RequestChatConnection(HWND mainWindow, const ConnectRequest *request)
{
    if (!request || !request->address)
        return;
    PeerAddress *peer = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
    if (!peer)
        return;
    CopyText(peer->subject, sizeof(peer->subject), request->subject);
    if (!ResolveChatAddress(mainWindow, peer->host, &peer->address, request->address, peer->user, peer->subject,
                            (int)request->direct)) {
        FreeGlobalMem(&peer);
        return;
    }
    if (request->join) {
        OpenConferenceWindow(2, peer);
        FreeGlobalMem(&peer);
        return;
    }
    peer->automatic = 0;
    if (!PostMessageA(mainWindow, UM_CONNECTREQUEST, 1, (LPARAM)peer))
        FreeGlobalMem(&peer);
}

int StartChatConnection(HWND mainWindow, const char *host, uint32_t address, const char *user, int automatic,
                        const char *subject)
{
    // placeholder: outgoing chat connections come with the chat subsystem
    (void)mainWindow, (void)host, (void)address, (void)user, (void)automatic, (void)subject;
    return 0;
}

void CloseConnection(HWND window, ConnectionRecord *record)
{
    // placeholder: closing a connection comes with the chat subsystem
    (void)window, (void)record;
}

void ClearRemotePanes(ConnectionRecord *record)
{
    // placeholder: peer panes come with the chat subsystem
    (void)record;
}

void SetRemoteBufferSize(uint32_t bytes)
{
    // placeholder: peer panes come with the chat subsystem
    (void)bytes;
}
