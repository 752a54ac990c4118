// What the browser control hands the chat connection: the cruise records
// and replies, the peer's home page and the Home Page button, the end of a
// cruise bound to a connection that goes, and its part of the program's
// end.  Also the browser's step of the one-second tick.
#include "browser/cruise.h"

#include "base/bars_res.h"
#include "base/globals.h"
#include "base/request_lists.h"
#include "base/tick_steps.h"
#include "browser/dde_control.h"
#include "browser/home_page.h"
#include "chat/transport.h"

namespace {

const InbandRoute kWords[] = {
    {"WEBN", HandleCruiseRecord},
    {"NOWB", HandleNoWebRecord},
    {"RPGE", HandleHomePageRecord},
};

const PeerCommand kCommands[] = {
    {TBCMD_PEER_HOMEPAGE, OpenPeerHomePage},
};

void OnConnection(ConnectionEvent event, ConnectionRecord *record)
{
    if (event == CONNECTION_CLOSING)
        EndRequestDialogOf(CruiseRequestList, record);
    else if (event == CONNECTION_DROPPED)
        LetGoOfCruiseConnection(record);
}

// The wait for followers, then the retries of a browser started a moment
// ago, the leader's before the follower's.
void BrowserOnTick(HWND mainWindow, UINT_PTR timerId)
{
    (void)timerId;
    WaitForCruiseFollowers(mainWindow);
    RetryBrowserStart(mainWindow);
}

// The browser is told this copy takes its URLs no more, which waits for
// its answers: at Exit only.
void OnShutdown(ShutdownStage stage)
{
    if (stage == SHUTDOWN_RELEASE)
        ExitBrowserDde(MainWindow);
}

} // namespace

void RegisterBrowser()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.takeReply = TakeCruiseReply;
    feature.onConnection = OnConnection;
    feature.commands = kCommands;
    feature.commandCount = sizeof(kCommands) / sizeof(kCommands[0]);
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
    RegisterTickStep(BrowserOnTick);
}
