// What the conferences hand the chat connection: a chat peer's question for
// the conference this copy takes part in and its answer, the joins on the
// command port, the conference flag of this copy's capabilities, and its
// part of the program's end.  Also display mode's part in the browser's
// events, and the conferences' step of the one-second tick.
#include "conference/conference.h"

#include "base/globals.h"
#include "base/helpers.h"
#include "base/tick_steps.h"
#include "browser/dde_control.h"
#include "chat/connection.h"
#include "chat/core/inband.h"
#include "chat/inband.h"
#include "chat/transport.h"
#include "conference/conference_list.h"

namespace {

BOOL ConferenceAsked(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    (void)data, (void)length;
    AnswerConferenceQuery(record);
    return TRUE;
}

const InbandRoute kWords[] = {
    {"GCNF", ConferenceAsked},
    {"RCNF", JoinToldConference},
};

const PortRoute kRequests[] = {
    {"CONF", AcceptConferenceJoin},
    {"KCNF", AcceptConferenceJoin},
};

// A chat request tells of any open conference window; the peer
// information only of one that can be joined now: the first conference,
// once it runs.
uint16_t ConferenceCapability(bool peerInfo)
{
    bool flag = peerInfo ? FirstConferenceActive() != FALSE : ConferenceList != nullptr;
    return flag ? CAP_CONFERENCE : 0;
}

void DisplayTakesEcho(const char *url)
{
    if (DisplayConference)
        ConferenceBrowserEcho(DisplayConference, url);
}

void DisplayBrowserGone()
{
    if (DisplayConference)
        ConferenceBrowserGone(DisplayConference);
}

void DisplayStartFailed()
{
    if (DisplayConference)
        ConferenceDisplayFailed(DisplayConference);
}

void DisplayBrowserReached(int moderator)
{
    if (DisplayConference)
        ConferenceDisplayReady(DisplayConference, moderator);
}

// Every conference window closes, with its connections and log.
void OnShutdown(ShutdownStage stage)
{
    if (stage != SHUTDOWN_RELEASE)
        return;
    // Each window unlinks itself as it goes; one that does not must not
    // hold the end for ever.
    for (int left = 1000; ConferenceList && left > 0; left--) {
        ConferenceRecord *first = ConferenceList;
        HWND window = ConferenceWindowOf(first);
        if (window)
            DestroyWindow(window);
        if (ConferenceList == first)
            break;
    }
    FreeGlobalMem(&ConferenceMessage);
}

const BrowserDisplayHooks kDisplayHooks = {DisplayNeedsUrlEcho, DisplayTakesEcho, DisplayBrowserGone,
                                           DisplayStartFailed, DisplayBrowserReached};

// Each conference window counts its join dialogs and its members'
// silence on the relayed tick.
void ConferenceOnTick(HWND mainWindow, UINT_PTR timerId)
{
    (void)mainWindow;
    for (ConferenceRecord *c = ConferenceList; c; c = NextConference(c))
        PostTick(ConferenceWindowOf(c), timerId);
}

} // namespace

void RegisterConference()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.requests = kRequests;
    feature.requestCount = sizeof(kRequests) / sizeof(kRequests[0]);
    feature.capabilities = ConferenceCapability;
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
    SetBrowserDisplayHooks(&kDisplayHooks);
    RegisterTickStep(ConferenceOnTick);
}
