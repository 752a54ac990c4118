// What the identity and profiles hand the chat connection: the profile
// records, the peer bar's Profile button, the local user as peers are told
// it, and its part of the program's end.  Also the directory's step of the
// one-second tick.
#include "directory/identity.h"

#include <initializer_list>

#include "base/bars_res.h"
#include "base/tick_steps.h"
#include "chat/transport.h"
#include "directory/profile.h"

namespace {

BOOL ProfileAsked(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    (void)data, (void)length;
    SendProfileReply(record);
    return TRUE;
}

BOOL ProfileReceived(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    ReceiveProfileRecord(record, data, length);
    return TRUE;
}

const InbandRoute kWords[] = {
    {"GPRF", ProfileAsked},
    {"RPRF", ProfileReceived},
};

void AskProfile(HWND window, ConnectionRecord *record)
{
    (void)window;
    SendProfileRequest(record);
}

const PeerCommand kCommands[] = {
    {TBCMD_PEER_PROFILE, AskProfile},
};

void DirectoryOnTick(HWND mainWindow, UINT_PTR timerId)
{
    for (RegWindowNode *n = RegWindowList; n; n = n->next)
        PostTick(n->window, timerId);
    for (RegWindowNode *n = RegLclWindowList; n; n = n->next)
        PostTick(n->window, timerId);
    // After the relay: a refresh's new worker counts from the next second.
    RefreshLocalRegistration(mainWindow);
}

// The profile pop-up and the registration workers close; a worker's close
// waits for no server.
void OnShutdown(ShutdownStage stage)
{
    if (stage != SHUTDOWN_RELEASE)
        return;
    if (ProfileWindow)
        DestroyWindow(ProfileWindow);
    for (RegWindowNode **list : {&RegWindowList, &RegLclWindowList}) {
        // Each worker unlinks itself as it goes; one that does not must not
        // hold the end for ever.
        for (int left = 1000; *list && left > 0; left--) {
            RegWindowNode *first = *list;
            SendMessageA(first->window, WM_CLOSE, 0, 0);
            if (*list == first)
                break;
        }
    }
}

} // namespace

void RegisterDirectory()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.commands = kCommands;
    feature.commandCount = sizeof(kCommands) / sizeof(kCommands[0]);
    feature.peerIdentity = GetPeerIdentity;
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
    RegisterTickStep(DirectoryOnTick);
}
