// File and picture transfers, as the rest of the program reaches them: the
// records, the hooks of the command port and the chat stream, and the steps
// the worker windows share.
#include "transfer/transfer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"
#include "transfer/transfer_work.h"

TransferRecord *FileTransfer;
TransferRecord *PictureTransfer;

namespace {
// The pop-up is told of the progress a few times a second.
const DWORD kProgressMillis = 200;
} // namespace

HWND TransferWindowOf(TransferRecord *record)
{
    return record ? record->window : nullptr;
}

uint32_t TransferStateOf(TransferRecord *record)
{
    return record ? record->state : 0;
}

// ---- shared steps ------------------------------------------------------------

TransferRecord *AllocTransferRecord()
{
    TransferRecord *record = (TransferRecord *)AllocGlobalMem(sizeof(TransferRecord));
    if (record) {
        record->socket = INVALID_SOCKET;
        record->file = INVALID_HANDLE_VALUE;
    }
    return record;
}

void CloseTransferRecord(TransferRecord *record)
{
    if (!record)
        return;
    if (record->socket != INVALID_SOCKET) {
        // A connect still under way is abandoned with a reset; a data
        // connection is closed gracefully so the last bytes still arrive.
        if (record->state == XFER_CONNECTING) {
            HardCloseSocketVar(&record->socket);
        } else {
            WSAAsyncSelect(record->socket, nullptr, 0, 0);
            closesocket(record->socket);
            record->socket = INVALID_SOCKET;
        }
    }
    if (record->file != INVALID_HANDLE_VALUE) {
        CloseHandle(record->file);
        record->file = INVALID_HANDLE_VALUE;
    }
    record->state = XFER_CLOSED;
}

void ReleaseTransfer(TransferRecord **global)
{
    TransferRecord *record = *global;
    if (!record)
        return;
    CloseTransferRecord(record);
    // A receive that did not complete leaves nothing behind: the file it
    // was to replace was never touched.  (A receive that is killed cannot
    // do this, nor one whose file another program holds: the next start
    // removes its partial file, which stays recorded for that.)
    if (record->partial[0]) {
        if (DeleteFileA(record->partial) || !HeldByAnother(GetLastError()))
            ForgetPartial(record->partial);
        record->partial[0] = 0;
    }
    if (record->picture)
        FreeGlobalMem(&record->picture);
    *global = nullptr;
    FreeGlobalMem(&record);
}

void CloseTransfer()
{
    CloseTransferRecord(FileTransfer);
}

void TransferStatus(const char *format, ...)
{
    if (!StatusWindow)
        return;
    va_list args;
    va_start(args, format);
    ReportMessageV(StatusWindow, REPORT_STATUS, 0, format, args);
    va_end(args);
}

void TransferBox(HWND owner, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ReportMessageV(owner, REPORT_BOX, MB_OK | MB_ICONSTOP, format, args);
    va_end(args);
}

void ShowNetActivity(WPARAM direction)
{
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, direction, 0);
}

ConnectionRecord *ConnectionOfAddress(uint32_t address)
{
    for (ConnectionRecord *c = ConnectionList; c && address; c = c->next)
        if (c->peerAddress == address)
            return c;
    return nullptr;
}

ConnectionRecord *ConnectionOfWindow(HWND window)
{
    for (ConnectionRecord *c = ConnectionList; c && window; c = c->next)
        if (c->window == window || c->pane == window)
            return c;
    return nullptr;
}

int StartDataConnect(TransferRecord *record, HWND window, int *stage)
{
    *stage = 1;
    SOCKET s;
    int error = CreateBoundSocket(&s, SOCK_STREAM, INADDR_ANY, 0);
    if (error)
        return error;
    *stage = 2;
    if (WSAAsyncSelect(s, window, UM_SOCKETEVENT, FD_CONNECT) != 0) {
        error = WSAGetLastError();
        HardCloseSocket(s);
        return error ? error : WSAEINVAL;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(COMMAND_PORT);
    to.sin_addr.s_addr = record->connection->peerAddress;
    // A would-block result is the normal case; a refusal arrives as the
    // connect notification's error.
    connect(s, (sockaddr *)&to, sizeof(to));
    record->socket = s;
    record->state = XFER_CONNECTING;
    record->ticks = 0;
    return 0;
}

bool SendWhole(SOCKET socket, const void *data, int size)
{
    ShowNetActivity(1);
    return send(socket, (const char *)data, size, 0) == size;
}

void PostNextPass(HWND window, SOCKET socket, long event)
{
    if (!window)
        return;
    MSG waiting;
    if (PeekMessageA(&waiting, window, UM_SOCKETEVENT, UM_SOCKETEVENT, PM_NOREMOVE | PM_NOYIELD) &&
        waiting.wParam == (WPARAM)socket && waiting.lParam == event)
        return;
    PostMessageA(window, UM_SOCKETEVENT, (WPARAM)socket, event);
}

void StopPause(HWND hwnd, TransferRecord *record)
{
    if (record->paused)
        KillTimer(hwnd, TRANSFER_RESUME_TIMER);
    record->paused = 0;
}

bool ResumePass(HWND hwnd, TransferRecord *record, UINT_PTR timer, void (*pass)(HWND, TransferRecord *))
{
    if (timer != TRANSFER_RESUME_TIMER)
        return false;
    StopPause(hwnd, record);
    if (record->state & XFER_MOVING)
        pass(hwnd, record);
    return true;
}

void ReportProgress(TransferRecord *record, bool force)
{
    DWORD now = GetTickCount();
    DWORD since = now - record->lastProgress;
    if (!force && since < kProgressMillis) {
        // Held back, but not dropped: when the data stalls right after
        // this, the pop-up would show an old count for the whole stall.
        if (!record->progressHeld && record->window &&
            SetTimer(record->window, TRANSFER_PROGRESS_TIMER, kProgressMillis - since, nullptr))
            record->progressHeld = 1;
        return;
    }
    if (record->progressHeld && record->window)
        KillTimer(record->window, TRANSFER_PROGRESS_TIMER);
    record->progressHeld = 0;
    record->lastProgress = now;
    PostTransferProgress(&record->done);
}

bool ShowHeldProgress(HWND hwnd, TransferRecord *record, UINT_PTR timer)
{
    if (timer != TRANSFER_PROGRESS_TIMER)
        return false;
    KillTimer(hwnd, TRANSFER_PROGRESS_TIMER);
    record->progressHeld = 0;
    ReportProgress(record, true);
    return true;
}

namespace {

const DWORD kPassMillis = 20;
const UINT kPauseMillis = 10;

// The data of a pass goes through here: one thread, and no pass keeps
// anything in it from one message to the next.  Each recv or send under
// Wine costs calls to its server besides the copy, which a loaded
// machine answers slowly; a read of the file costs none.  A receive takes
// a piece a call, which keeps them few while the piece stays in the
// processor's cache between the socket and the file.  A send reads up to
// four pieces, one a call, and offers them to the socket in one call:
// each send costs two calls to the server, more than reading again, in
// the next pass, what the socket did not take.  The block lives as long
// as the program: a page touched for the first time costs a fault, and
// under a hypervisor a fault costs more than copying the page's bytes.
uint8_t Bulk[4u << 20];
const DWORD kPiece = 1u << 20;

// A pass has had its share when it moved this much or ran this long; the
// message loop then gets a turn before the next.  A send's turn of the
// loop costs it several calls to Wine's server, so its passes take the
// whole of their time at the speed of a local link; a receive's share
// is left as it was.
const uint32_t kReceivePassBytes = 8u << 20;
const uint32_t kSendPassBytes = 32u << 20;

bool PassSpent(DWORD start, uint32_t moved, uint32_t share)
{
    return moved >= share || GetTickCount() - start >= kPassMillis;
}

// Paints come only once no posted message waits: those the transfer's own
// steps leave (its progress, the activity light) and any other window's
// are done now, so that a pass pauses only for input and timers.  A few
// at most: a window that does not validate must not hold the pass.
void PaintWaiting()
{
    MSG msg;
    for (int left = 16; left > 0 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); left--)
        DispatchMessageA(&msg);
}

// After a pass that had its share: the next one follows at once unless
// input or a timer waits.  Those come only when no posted message does,
// so then the pass pauses on a short timer and lets them run first.
void ContinueLater(HWND hwnd, TransferRecord *record, long event)
{
    if (HIWORD(GetQueueStatus(QS_PAINT)))
        PaintWaiting();
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_TIMER)) == 0) {
        PostNextPass(hwnd, record->socket, event);
        return;
    }
    if (SetTimer(hwnd, TRANSFER_RESUME_TIMER, kPauseMillis, nullptr))
        record->paused = 1;
    else
        PostNextPass(hwnd, record->socket, event);
}

void BoxWithError(HWND hwnd, const char *format, const TransferRecord *record, int error)
{
    TransferBox(hwnd, format, PeerHost(record), error, WinsockErrorText(error));
}

// Data notifications from here on: the write notification that follows
// starts the data.
void StartSendingData(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts)
{
    if (WSAAsyncSelect(record->socket, hwnd, UM_SOCKETEVENT, FD_WRITE | FD_CLOSE) != 0) {
        BoxWithError(hwnd, texts.cannotSelect, record, WSAGetLastError());
        CloseAfterBox(hwnd, record, global);
        return;
    }
    record->state = XFER_MOVING;
    record->ticks = 0;
}

} // namespace

bool StillDriving(HWND hwnd, const TransferRecord *record, const TransferRecord *current)
{
    return IsWindow(hwnd) && current == record && record->window == hwnd;
}

void CloseAfterBox(HWND hwnd, const TransferRecord *record, TransferRecord *const *global)
{
    if (StillDriving(hwnd, record, *global))
        DestroyWindow(hwnd);
}

const char *PeerHost(const TransferRecord *record)
{
    return record->connection ? record->connection->host : "";
}

bool StartSendRequest(HWND hwnd, TransferRecord *record, const SendTexts &texts, bool inBand, const void *request,
                      size_t size)
{
    if (inBand) {
        QueueInband(record->connection, request, size);
        record->state = XFER_WAITING;
        record->ticks = 0;
        TransferStatus("%s", texts.requested);
        return true;
    }
    int stage = 0;
    int error = StartDataConnect(record, hwnd, &stage);
    if (error) {
        BoxWithError(hwnd, stage == 1 ? texts.cannotCreate : texts.cannotSelect, record, error);
        return false;
    }
    TransferStatus("%s", texts.requested);
    return true;
}

void SendRequestOnConnect(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                          const void *request, int size)
{
    if (WSAAsyncSelect(record->socket, hwnd, UM_SOCKETEVENT, FD_READ) != 0) {
        BoxWithError(hwnd, texts.cannotConnect, record, WSAGetLastError());
        CloseAfterBox(hwnd, record, global);
        return;
    }
    record->state = XFER_WAITING;
    record->ticks = 0;
    if (!SendWhole(record->socket, request, size)) {
        BoxWithError(hwnd, texts.cannotRequest, record, WSAGetLastError());
        CloseAfterBox(hwnd, record, global);
    }
}

void ReadSendReply(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                   const char *name)
{
    ShowNetActivity(2);
    // The reply may come in pieces: it is judged once it is whole, and
    // nothing behind it is taken off the connection.
    while (size_t missing = TransferReplyMissing(record->reply, record->replyHave)) {
        int n = recv(record->socket, (char *)record->reply + record->replyHave, (int)missing, 0);
        if (n <= 0)
            return; // more later; a close or an error is its own notification
        record->replyHave += (uint32_t)n;
    }
    size_t size = record->replyHave;
    record->replyHave = 0;
    uint32_t reason = 0;
    switch (EvaluateTransferReply(record->reply, size, record->id, &reason)) {
    case TRANSFER_REPLY_BAD: TransferStatus("%s", texts.badReply); return;
    case TRANSFER_REPLY_ACCEPTED:
        TransferStatus("%s", texts.accepted);
        StartSendingData(hwnd, record, global, texts);
        return;
    case TRANSFER_REPLY_REFUSED: ShowSendRefusal(record, texts, name, reason); return;
    }
}

void TakeSendConnectBack(TransferRecord *record, TransferRecord *const *global, const SendTexts &texts, SOCKET socket)
{
    record->socket = socket;
    TransferStatus("%s", texts.connectBack);
    StartSendingData(record->window, record, global, texts);
}

void ShowSendRefusal(TransferRecord *record, const SendTexts &texts, const char *name, uint32_t reason)
{
    switch (texts.refusal(reason)) {
    case REFUSAL_BUSY: TransferStatus(texts.busy, PeerHost(record)); break;
    case REFUSAL_CANNOT_START: TransferStatus(texts.cannotStart, PeerHost(record)); break;
    case REFUSAL_DECLINED: TransferStatus(texts.declined, name, PeerHost(record)); break;
    }
    DestroyWindow(record->window);
}

void SenderOnSocketEvent(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                         const SendSteps &steps, const char *name, int error, int event)
{
    if (error) {
        if ((record->state & XFER_MOVING) && texts.sendFailedNamesFile)
            TransferBox(hwnd, texts.sendFailed, name, PeerHost(record), error, WinsockErrorText(error));
        else
            BoxWithError(hwnd, (record->state & XFER_MOVING) ? texts.sendFailed : texts.noResponse, record, error);
        CloseAfterBox(hwnd, record, global);
        return;
    }
    switch (event) {
    case FD_CONNECT:
        if (record->state & XFER_CONNECTING)
            steps.sendRequest(hwnd, record);
        return;
    case FD_READ:
        if (record->state & XFER_WAITING)
            steps.readReply(hwnd, record);
        return;
    case FD_WRITE:
        if (record->state & XFER_MOVING)
            steps.sendData(hwnd, record);
        return;
    case FD_CLOSE:
        TransferStatus(texts.peerClosed, PeerHost(record));
        DestroyWindow(hwnd);
        return;
    }
}

void SenderOnTimer(HWND hwnd, TransferRecord *record, const SendTexts &texts)
{
    // Only the wait for the reply is timed.
    if (!(record->state & XFER_WAITING))
        return;
    if (TickTimesOut(&record->ticks, record->replyTicks ? record->replyTicks : TRANSFER_REPLY_TICKS)) {
        TransferStatus(texts.replyTimeout, PeerHost(record));
        DestroyWindow(hwnd);
    }
}

void ReceiverOnTimer(HWND hwnd, TransferRecord *record, const char *timeoutText)
{
    if (TickTimesOut(&record->ticks, TRANSFER_DATA_TICKS)) {
        TransferStatus("%s", timeoutText);
        DestroyWindow(hwnd);
    }
}

void ReceiverOnConnected(HWND hwnd, TransferRecord *record)
{
    record->ticks = 0;
    if (WSAAsyncSelect(record->socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE) != 0)
        return;
    if (!SendPortReply(record->socket, record->id, 0))
        return;
    record->state = XFER_MOVING;
    record->ticks = 0;
}

int SendPass(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
             const char *name)
{
    DWORD start = GetTickCount();
    uint32_t moved = 0;
    ShowNetActivity(1);
    // Bulk[at, have) was read and the socket has not taken it yet: the
    // pass goes on sending from there, and leaves what is left when it
    // ends to be read again by the next.
    DWORD have = 0;
    DWORD at = 0;
    for (;;) {
        if (at == have) {
            // A piece a read, as before: a file on a slow disk or a share
            // holds the thread no longer per call, and what was read is
            // offered as it stands once the pass's time is up.
            at = have = 0;
            DWORD got = 0;
            do {
                if (!ReadFile(record->file, Bulk + have, kPiece, &got, nullptr)) {
                    TransferBox(hwnd, texts.readError, name);
                    CloseAfterBox(hwnd, record, global);
                    return -1;
                }
                have += got;
            } while (got == kPiece && have < sizeof(Bulk) && !PassSpent(start, moved, kSendPassBytes));
            if (have == 0)
                return 0;
        }
        int sent = send(record->socket, (const char *)Bulk + at, (int)(have - at), 0);
        if (sent == SOCKET_ERROR) {
            int error = WSAGetLastError();
            SetFilePointer(record->file, -(LONG)(have - at), nullptr, FILE_CURRENT);
            if (error == WSAEWOULDBLOCK)
                return 1; // the socket reports when it has room again
            BoxWithError(hwnd, texts.sendError, record, error);
            CloseAfterBox(hwnd, record, global);
            return -1;
        }
        at += (DWORD)sent;
        record->done += (uint32_t)sent;
        record->ticks = 0;
        moved += (uint32_t)sent;
        if (PassSpent(start, moved, kSendPassBytes)) {
            if (at < have)
                SetFilePointer(record->file, -(LONG)(have - at), nullptr, FILE_CURRENT);
            ContinueLater(hwnd, record, FD_WRITE);
            return 1;
        }
    }
}

ReceiveStep ReceivePass(HWND hwnd, TransferRecord *record, bool bounded)
{
    DWORD start = GetTickCount();
    uint32_t moved = 0;
    ShowNetActivity(2);
    while (uint32_t wanted = ReceiveBytesWanted(record->size, record->done, kPiece)) {
        int n = recv(record->socket, (char *)Bulk, (int)wanted, 0);
        if (n == SOCKET_ERROR)
            return WSAGetLastError() == WSAEWOULDBLOCK ? RECEIVE_WAITING : RECEIVE_FAILED;
        if (n == 0)
            return RECEIVE_CLOSED;
        DWORD written = 0;
        if (!WriteFile(record->file, Bulk, (DWORD)n, &written, nullptr) || written != (DWORD)n)
            return RECEIVE_WRITE_FAILED;
        record->done += (uint32_t)n;
        record->ticks = 0;
        moved += (uint32_t)n;
        ReportProgress(record, false);
        if (bounded && record->done < record->size && PassSpent(start, moved, kReceivePassBytes)) {
            ContinueLater(hwnd, record, FD_READ);
            return RECEIVE_WAITING;
        }
    }
    return RECEIVE_COMPLETE;
}

// ---- hooks of the command port ----------------------------------------------------

int HandleTransferRequest(HWND mainWindow, SOCKET socket, const uint8_t *xfer, uint32_t size)
{
    TransferRequest request;
    if (!ParseTransferRequest(xfer, size, &request)) {
        HardCloseSocket(socket);
        return 1;
    }
    if (request.flags & TRANSFER_KIND_FILE)
        return HandleFileRequest(mainWindow, socket, request);
    if (request.flags & TRANSFER_KIND_PICTURE)
        return HandlePictureRequest(mainWindow, socket, request);
    // A request of neither kind is ignored: the caller is hung up on.
    HardCloseSocket(socket);
    return 1;
}

// A connect-back must come from the peer of the send, with its id.
static bool ConnectBackMatches(const TransferRecord *record, uint32_t id, uint32_t callerAddress)
{
    return record && record->direction == XFER_SENDING && record->id == id && record->connection &&
           IsConnectionListed(record->connection) && record->connection->peerAddress == callerAddress;
}

int TakeFileConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    if (!ConnectBackMatches(FileTransfer, id, callerAddress))
        return CONNECT_BACK_NONE;
    if (FileTransfer->state != XFER_WAITING || FileTransfer->socket != INVALID_SOCKET)
        return CONNECT_BACK_IGNORED;
    TakeSendConnectBack(FileTransfer, &FileTransfer, FileSendTexts, socket);
    return CONNECT_BACK_TAKEN;
}

int TakePictureConnectBack(SOCKET socket, uint32_t id, uint32_t callerAddress)
{
    if (!ConnectBackMatches(PictureTransfer, id, callerAddress))
        return CONNECT_BACK_NONE;
    if (!(PictureTransfer->state & XFER_WAITING) || PictureTransfer->socket != INVALID_SOCKET)
        return CONNECT_BACK_IGNORED;
    TakeSendConnectBack(PictureTransfer, &PictureTransfer, PictureSendTexts, socket);
    return CONNECT_BACK_TAKEN;
}

// ---- hooks of the chat stream -------------------------------------------------------

// The old 26-byte form: always a file.
BOOL HandleFileRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    TransferRequest request;
    if (ParseTransferRequest(data, length, &request))
        HandleInbandFileRequest(record, request);
    return IsConnectionListed(record);
}

BOOL HandleXferRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    TransferRequest request;
    if (!ParseTransferRequest(data, length, &request))
        return TRUE;
    if (request.flags & TRANSFER_KIND_FILE)
        HandleInbandFileRequest(record, request);
    else if (request.flags & TRANSFER_KIND_PICTURE)
        HandleInbandPictureRequest(record, request);
    return IsConnectionListed(record);
}

BOOL HandlePictureAsk(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    (void)data, (void)length;
    // One picture at a time: a second request while one runs is dropped.
    if (!PictureTransfer && record->window)
        CreatePicsXferWindow(record->window, "MirvakPicsXmit");
    return IsConnectionListed(record);
}

int HandlePortFileRequest(HWND mainWindow, SOCKET socket, const uint8_t *file, uint32_t size)
{
    // The older FILE form carries the same fields as an XFER of a file.
    uint8_t xfer[XFER_REQUEST_SIZE];
    ConvertFileRequest(file, size, xfer);
    return HandleTransferRequest(mainWindow, socket, xfer, sizeof(xfer));
}

BOOL HandleTransferReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    // A transfer is accepted by a connect-back, never in-band: only the
    // refusals travel in the stream.
    if (!nack)
        return FALSE;
    TransferRecord *file = FileTransfer;
    if (file && file->direction == XFER_SENDING && file->state == XFER_WAITING && file->id == id &&
        file->connection == record) {
        ShowSendRefusal(file, FileSendTexts, file->path, value);
        return TRUE;
    }
    TransferRecord *picture = PictureTransfer;
    if (picture && picture->direction == XFER_SENDING && (picture->state & XFER_WAITING) && picture->id == id &&
        picture->connection == record) {
        ShowSendRefusal(picture, PictureSendTexts, OwnPicturePath(), value);
        return TRUE;
    }
    return FALSE;
}

void EndTransfersOf(ConnectionRecord *record)
{
    if (!record)
        return;
    if (FileTransfer && FileTransfer->connection == record) {
        HWND window = FileTransfer->window;
        CloseTransfer();
        // The record must never outlive the connection it points at.
        FileTransfer->connection = nullptr;
        if (window)
            SendMessageA(window, WM_CLOSE, 0, 0);
    }
    if (PictureTransfer && PictureTransfer->connection == record) {
        HWND window = PictureTransfer->window;
        PictureTransfer->connection = nullptr;
        if (window)
            SendMessageA(window, WM_CLOSE, 0, 0);
    }
}

void EndAllTransfers()
{
    if (HWND window = TransferWindowOf(FileTransfer))
        SendMessageA(window, WM_CLOSE, 0, 0);
    if (HWND window = TransferWindowOf(PictureTransfer))
        SendMessageA(window, WM_CLOSE, 0, 0);
}

namespace {

const char kPartialSection[] = "PARTIAL_FILES";

// The name part of a recorded path: the record's key.
const char *PartialKey(const char *path)
{
    const char *slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void ForgetPartialKey(const char *key)
{
    WritePrivateProfileStringA(kPartialSection, key, nullptr, MainIniFile());
    // The last one takes its section along: the file stays as the user
    // knows it.
    char any[4];
    if (GetPrivateProfileStringA(kPartialSection, nullptr, "", any, sizeof(any), MainIniFile()) == 0)
        WritePrivateProfileStringA(kPartialSection, nullptr, nullptr, MainIniFile());
}

} // namespace

bool HeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool IsPartialRecorded(const char *name)
{
    char path[MAX_PATH];
    return GetPrivateProfileStringA(kPartialSection, name, "", path, sizeof(path), MainIniFile()) > 0;
}

void RecordPartial(const char *path)
{
    WritePrivateProfileStringA(kPartialSection, PartialKey(path), path, MainIniFile());
}

void ForgetPartial(const char *path)
{
    ForgetPartialKey(PartialKey(path));
}

void RemoveTransferLeftovers()
{
    // Only what this copy recorded is looked at: no directory is searched,
    // and a file it did not record (whole files kept under a partial name
    // among them) is never taken.
    std::vector<char> keys(4096);
    DWORD got = GetPrivateProfileStringA(kPartialSection, nullptr, "", keys.data(), (DWORD)keys.size(), MainIniFile());
    if (got == 0)
        return;
    for (const char *key = keys.data(); *key; key += std::strlen(key) + 1) {
        char path[MAX_PATH] = "";
        GetPrivateProfileStringA(kPartialSection, key, "", path, sizeof(path), MainIniFile());
        // A running receive's own stays, and so does its record.
        if (FileTransfer && FileTransfer->partial[0] && lstrcmpiA(FileTransfer->partial, path) == 0)
            continue;
        // The key is the path's own partial name: an entry that is not one
        // of ours is dropped without touching any file.
        bool ours = IsPartialFileName(key) && lstrcmpiA(PartialKey(path), key) == 0;
        // A file that another program holds stays recorded for the next
        // start; one that is gone, or cannot be reached, is forgotten.
        if (ours && !DeleteFileA(path) && HeldByAnother(GetLastError()))
            continue;
        ForgetPartialKey(key);
    }
}

BOOL ShowSavedPicture(HWND owner, const char *path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // A saved picture came from a peer and was at most 10 KB; anything far
    // larger is not a picture of ours.
    if (size == INVALID_FILE_SIZE || high || size == 0 || size > 16 * MAX_PICTURE_BYTES) {
        CloseHandle(file);
        return FALSE;
    }
    uint8_t *data = (uint8_t *)AllocGlobalMem(size);
    DWORD got = 0;
    bool read = data && ReadFile(file, data, size, &got, nullptr) && got == size;
    CloseHandle(file);
    if (!read) {
        if (data)
            FreeGlobalMem(&data);
        return FALSE;
    }
    return DisplayJpegPicture(owner, data, size, ConnectionOfWindow(owner)) ? TRUE : FALSE;
}
