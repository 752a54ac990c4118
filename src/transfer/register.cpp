// What the file and picture transfers hand the chat connection: their
// in-band records and replies, their command-port requests and
// connect-backs, the peer bar's File and Picture buttons, a file dropped on
// a peer pane, the end of whatever is bound to a connection that goes, and
// their part of the program's end.  Also the transfers' step of the
// one-second tick.
#include "transfer/transfer.h"

#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/request_lists.h"
#include "base/tick_steps.h"
#include "base/toolbar.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/transport.h"

namespace {

const InbandRoute kWords[] = {
    {"FILE", HandleFileRecord},
    {"XFER", HandleXferRecord},
    {"GPIC", HandlePictureAsk},
};

const PortRoute kRequests[] = {
    {"FILE", HandlePortFileRequest},
    {"XFER", HandleTransferRequest},
};

int TakeConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    int result = TakeFileConnectBack(socket, id, callerAddress);
    return result != CONNECT_BACK_NONE ? result : TakePictureConnectBack(socket, id, callerAddress);
}

void SendFile(HWND window, ConnectionRecord *record)
{
    (void)record;
    CreateTransferWindow(window, "MirvakTransmit", nullptr);
}

void SendDroppedFileTo(HWND pane, char *pathBlock)
{
    CreateTransferWindow(pane, "MirvakTransmit", pathBlock);
}

const PeerCommand kCommands[] = {
    {IDM_SEND, SendFile},
    {TBCMD_PEER_PICTURE, ShowPeerPicture},
};

void OnConnection(ConnectionEvent event, ConnectionRecord *record)
{
    switch (event) {
    case CONNECTION_CREATED:
        // One file transfer at a time: every bar's File button says whether
        // one may start.
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c->bar)
                SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_SEND, FileTransfer == nullptr);
        break;
    case CONNECTION_CLOSING:
        for (PendingDialog *e = FileRequestList; e; e = e->next) {
            const FileRequestPair *pair = (const FileRequestPair *)e->request;
            if (pair && pair->connection == record) {
                if (e->dialog)
                    EndDialog(e->dialog, 0);
                break;
            }
        }
        EndTransfersOf(record);
        break;
    case CONNECTION_DESTROYED:
        EndTransfersOf(record);
        break;
    default:
        break;
    }
}

// Each transfer counts its own time-outs on the relayed tick.
void TransferOnTick(HWND mainWindow, UINT_PTR timerId)
{
    (void)mainWindow;
    if (FileTransfer)
        PostTick(TransferWindowOf(FileTransfer), timerId);
    if (PictureTransfer)
        PostTick(TransferWindowOf(PictureTransfer), timerId);
}

// A transfer under way ends with the program, also when the session ends:
// a receive leaves no partial file behind.
void OnShutdown(ShutdownStage stage)
{
    if (stage == SHUTDOWN_SAVE)
        EndAllTransfers();
}

} // namespace

void RegisterTransfer()
{
    static ChatFeature feature;
    feature.words = kWords;
    feature.wordCount = sizeof(kWords) / sizeof(kWords[0]);
    feature.takeReply = HandleTransferReply;
    feature.requests = kRequests;
    feature.requestCount = sizeof(kRequests) / sizeof(kRequests[0]);
    feature.takeConnectBack = TakeConnectBack;
    feature.onConnection = OnConnection;
    feature.commands = kCommands;
    feature.commandCount = sizeof(kCommands) / sizeof(kCommands[0]);
    feature.sendDroppedFile = SendDroppedFileTo;
    feature.onShutdown = OnShutdown;
    RegisterChatFeature(&feature);
    RegisterTickStep(TransferOnTick);
}
