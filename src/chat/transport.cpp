// The registered features of the other subsystems and the calls through
// them.
#include "chat/transport.h"

#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/user.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "chat/typing.h"

namespace {

// Eight subsystems besides the chat code, with room to spare.
const size_t kMaxFeatures = 16;
const ChatFeature *Features[kMaxFeatures];
size_t FeatureCount;

bool SameWord(const char *word, const uint8_t *bytes)
{
    return std::memcmp(word, bytes, 4) == 0;
}

// The chat code's own part of the program's end: the local pane's colour
// for the next start, then the requests still read on the command port
// and the typing pane.
void ShutDownChat(ShutdownStage stage)
{
    if (stage == SHUTDOWN_SAVE) {
        SaveLocalPaneColor();
        return;
    }
    while (PendingRequestList)
        FreePendingRequest(PendingRequestList, 1, 1);
    CloseRefusedSockets();
    FreeGlobalMem(&AnswerMessage);
    if (LocalWindow)
        DestroyWindow(LocalWindow);
    LocalWindow = nullptr;
}

// A feature's call may show a box, whose loop may close the connection and
// hand its memory to a new one: the connection is the same only while its
// record is listed with the window it had before the call, as the in-band
// dispatcher knows it.
bool SameConnection(const ConnectionRecord *record, HWND window)
{
    return IsConnectionListed(record) && record->window == window;
}

} // namespace

void RegisterChatFeature(const ChatFeature *feature)
{
    if (!feature || FeatureCount == kMaxFeatures)
        return;
    for (size_t i = 0; i < FeatureCount; i++)
        if (Features[i] == feature)
            return;
    Features[FeatureCount++] = feature;
}

InbandHandler FindInbandRoute(const uint8_t *word)
{
    for (size_t i = 0; i < FeatureCount; i++)
        for (size_t k = 0; k < Features[i]->wordCount; k++)
            if (SameWord(Features[i]->words[k].word, word))
                return Features[i]->words[k].handle;
    return nullptr;
}

BOOL OfferInbandReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    HWND window = record->window;
    for (size_t i = 0; i < FeatureCount; i++) {
        if (!Features[i]->takeReply)
            continue;
        // The reply is not offered on to a connection that went meanwhile.
        if (Features[i]->takeReply(record, nack, id, value) || !SameConnection(record, window))
            return TRUE;
    }
    return FALSE;
}

PortRequestHandler FindPortRoute(const uint8_t *word)
{
    for (size_t i = 0; i < FeatureCount; i++)
        for (size_t k = 0; k < Features[i]->requestCount; k++)
            if (SameWord(Features[i]->requests[k].word, word))
                return Features[i]->requests[k].handle;
    return nullptr;
}

int OfferConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        if (!Features[i]->takeConnectBack)
            continue;
        int result = Features[i]->takeConnectBack(socket, id, callerAddress);
        if (result != CONNECT_BACK_NONE)
            return result;
    }
    return CONNECT_BACK_NONE;
}

BOOL TellConnectionEvent(ConnectionEvent event, ConnectionRecord *record)
{
    // The listeners of these two run no modal loop (and the record must
    // reach every one of them).
    bool recheck = event != CONNECTION_CREATED && event != CONNECTION_DESTROYED;
    HWND window = record->window;
    for (size_t i = 0; i < FeatureCount; i++) {
        if (!Features[i]->onConnection)
            continue;
        Features[i]->onConnection(event, record);
        if (recheck && !SameConnection(record, window))
            return FALSE;
    }
    return TRUE;
}

void ShutDownSubsystems(ShutdownStage stage)
{
    // The connections close first, while every subsystem stands: what each
    // holds for one (a request dialog, a transfer, a call, a whiteboard
    // peer, a cruise) ends through the connection's events, as when its
    // peer hangs up, and nothing more goes to the peers than then.
    if (stage == SHUTDOWN_RELEASE)
        CloseEveryConnection();
    // Then the highest subsystem first: a subsystem uses only those below
    // it, which still stand while it lets go (a conference in display mode
    // the browser control, the sound panel the voice call's state).  The
    // chat code, which every other rides on, goes last.
    for (size_t i = FeatureCount; i > 0; i--)
        if (Features[i - 1]->onShutdown)
            Features[i - 1]->onShutdown(stage);
    ShutDownChat(stage);
}

BOOL RunPeerCommand(HWND window, ConnectionRecord *record, int id)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        for (size_t k = 0; k < Features[i]->commandCount; k++) {
            if (Features[i]->commands[k].id == id) {
                Features[i]->commands[k].handle(window, record);
                return TRUE;
            }
        }
    }
    return FALSE;
}

uint16_t FeatureCapabilities(bool peerInfo)
{
    uint16_t caps = 0;
    for (size_t i = 0; i < FeatureCount; i++)
        if (Features[i]->capabilities)
            caps |= Features[i]->capabilities(peerInfo);
    return caps;
}

void SendDroppedFile(HWND pane, char *pathBlock)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        if (Features[i]->sendDroppedFile) {
            Features[i]->sendDroppedFile(pane, pathBlock);
            return;
        }
    }
    FreeGlobalMem(&pathBlock);
}

void PlayFeatureMacro(HWND typer, int index, int mode)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        if (Features[i]->playMacro) {
            Features[i]->playMacro(typer, index, mode);
            return;
        }
    }
}

void SpeakPeerSentence(const char *sentence)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        if (Features[i]->speakSentence) {
            Features[i]->speakSentence(sentence);
            return;
        }
    }
}

void GetLocalPeerIdentity(char *user, size_t userCap, char *handle, size_t handleCap)
{
    for (size_t i = 0; i < FeatureCount; i++) {
        if (Features[i]->peerIdentity) {
            Features[i]->peerIdentity(user, userCap, handle, handleCap);
            return;
        }
    }
    CopyText(user, userCap, LocalUser ? LocalUser->user : "");
    CopyText(handle, handleCap, LocalUser ? LocalUser->handle : "");
}
