// What the browser control hands the chat connection: the cruise records
// and replies, the peer's home page and the Home Page button, and the end
// of a cruise bound to a connection that goes.
#include "browser/cruise.h"

#include "base/bars_res.h"
#include "base/request_lists.h"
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
    RegisterChatFeature(&feature);
}
