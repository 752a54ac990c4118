// What the whiteboard hands the chat connection: the whiteboard data
// record, the peers that come and go, and its part of the program's end.
#include "whiteboard/whiteboard.h"

#include "base/messages.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "chat/transport.h"

namespace {

const InbandRoute kWords[] = {
    {"WBDT", HandleWBData},
};

void OnConnection(ConnectionEvent event, ConnectionRecord *record)
{
    if (!WBSessionWindow)
        return;
    if (event == CONNECTION_PEER_KNOWN && record->version >= PEER_VERSION_WHITEBOARD)
        SendMessageA(WBSessionWindow, UM_WBPEERREADY, 0, (LPARAM)record);
    else if (event == CONNECTION_DESTROYED)
        SendMessageA(WBSessionWindow, UM_WBPEERGONE, 0, (LPARAM)record);
}

// The manager window closes with the WhiteSlate; the connections closed
// before, so no peer is told of it.
void OnShutdown(ShutdownStage stage)
{
    if (stage != SHUTDOWN_RELEASE)
        return;
    if (WBSessionWindow)
        DestroyWindow(WBSessionWindow);
    WBSessionWindow = nullptr;
}

} // namespace

void RegisterWhiteboard()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.onConnection = OnConnection;
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
}
