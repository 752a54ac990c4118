// Picture sending and receiving: the own picture goes to a peer that asks
// for it, and a peer's picture is collected in memory for the viewer.
#include <cstring>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"
#include "transfer/transfer.h"
#include "transfer/transfer_res.h"
#include "transfer/transfer_work.h"

namespace {

// Both receive paths, HandlePictureRequest and HandleInbandPictureRequest, create their window
// with this class, so it must be registered before either runs.
const char kPicsRecvClass[] = "MirvakPicsRecv";

// The peers asked for their picture lately: only they may send one.
PictureAsks Asks;

// There is one transfer slot for both directions. A window whose creation was refused, or whose
// record is gone, still gets messages, and this test keeps them away from a record that belongs to
// another window.
bool OwnsPictureTransfer(HWND hwnd)
{
    return PictureTransfer && PictureTransfer->window == hwnd;
}

void PictureRequestRecord(const TransferRecord *record, uint8_t out[XFER_RECORD_SIZE])
{
    // Zeroed first, so the fields not set below reach BuildXferRecord as zero.
    TransferRequest request = {};
    request.id = record->id;
    request.size = record->size;
    request.flags = TRANSFER_KIND_PICTURE;
    BuildXferRecord(request, out);
}

// Runs inside WM_CREATE of the send window. CreatePicsXferWindow must have put an unclaimed record
// into PictureTransfer before. False turns into -1 from WM_CREATE, which makes Windows destroy the
// window and CreateWindowExA return null.
bool StartPictureSend(HWND hwnd, HWND parent)
{
    TransferRecord *record = PictureTransfer;
    if (!record || record->window)
        return false;
    // Claimed before the steps that can fail: the WM_DESTROY that follows a refused creation then
    // finds the window as owner and releases the record.
    record->window = hwnd;
    ConnectionRecord *c = ConnectionOfWindow(parent);
    if (!c)
        return false;
    record->connection = c;
    record->direction = XFER_SENDING;
    // Converted to network byte order once, here; PictureRequestRecord copies the id as it stands.
    record->id = htonl(RequestCounter++);
    record->state = XFER_NEW;
    char path[MAX_PATH];
    CopyText(path, sizeof(path), OwnPicturePath());
    // An empty path takes the same failure branch as a file that cannot be opened. Sharing for
    // reading only keeps other programs from writing to the picture while it is open, so the size
    // announced to the peer stays true.
    record->file = path[0] ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
    if (record->file == INVALID_HANDLE_VALUE) {
        TransferBox(hwnd, "Cannot open picture file %s for transfer to host %s.", path, c->host);
        return false;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(record->file, &high);
    // GetFileSize returns only the low 32 bits. A file of 4 GB and 10 bytes gives size 10 with
    // high 1, so high has to be tested too.
    if (size == INVALID_FILE_SIZE || high || size > MAX_PICTURE_BYTES) {
        TransferBox(hwnd, "File %s exceeds maximum allowable size for picture file.", path);
        return false;
    }
    record->size = size;
    // The connection was looked up before the file work, so window, record and connection are
    // confirmed again before the request starts.
    if (!StillDriving(hwnd, record, PictureTransfer) || !IsConnectionListed(c))
        return false;
    // Every peer that called this copy gets the request in the stream,
    // whatever its version.
    uint8_t request[XFER_RECORD_SIZE];
    PictureRequestRecord(record, request);
    return StartSendRequest(hwnd, record, PictureSendTexts, c->direction == CONN_INCOMING && (c->state & CONN_CONNECTED),
                            request, sizeof(request));
}

// Rebuilds the request from the id and size in the record, so it matches the one StartPictureSend
// made and no copy of the bytes has to be kept.
void SendPictureTransferRequest(HWND hwnd, TransferRecord *record)
{
    uint8_t request[XFER_RECORD_SIZE];
    PictureRequestRecord(record, request);
    SendRequestOnConnect(hwnd, record, &PictureTransfer, PictureSendTexts, request, sizeof(request));
}

void ReadPictureReply(HWND hwnd, TransferRecord *record)
{
    ReadSendReply(hwnd, record, &PictureTransfer, PictureSendTexts, OwnPicturePath());
}

void SendPictureData(HWND hwnd, TransferRecord *record)
{
    // Above zero, data went out and more may follow; at zero, the file is used up. A negative step
    // is left alone, and the record is not touched after it.
    int step = SendPass(hwnd, record, &PictureTransfer, PictureSendTexts, OwnPicturePath());
    if (step > 0)
        TransferStatus("Sending picture %ld of %ld.", (long)record->done, (long)record->size);
    else if (step == 0)
        record->state = XFER_ALL_READ; // the receiver's close is the end of a picture send
}

// The shared sender calls back through this table, so the order of the entries must follow the
// fields of SendSteps.
const SendSteps kPictureSendSteps = {SendPictureTransferRequest, ReadPictureReply, SendPictureData};

void PicsXmitOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event)
{
    TransferRecord *record = PictureTransfer;
    // Ownership is tested first because the record may be null. The socket test drops events still
    // queued for a socket the record no longer uses, and the last test stops a record without a
    // socket from matching.
    if (!OwnsPictureTransfer(hwnd) || socket != record->socket || socket == INVALID_SOCKET)
        return;
    // During a pause the timer resumes the sending, so a write event must not start a pass early.
    // Errors and other events, such as a close, still go through.
    if (record->paused && !error && event == FD_WRITE)
        return;
    SenderOnSocketEvent(hwnd, record, &PictureTransfer, PictureSendTexts, kPictureSendSteps, OwnPicturePath(), error,
                        event);
}

void PicsXmitOnTimer(HWND hwnd, UINT_PTR timer)
{
    if (!OwnsPictureTransfer(hwnd))
        return;
    TransferRecord *record = PictureTransfer;
    // A tick that ResumePass handles ends here and does not count towards the time-outs below.
    if (ResumePass(hwnd, record, timer, SendPictureData))
        return;
    // The data, and the receiver's close behind it, get the receiver's own
    // time-out: one receiver that never reads or never closes must not keep
    // every later picture waiting.
    if (record->state & (XFER_MOVING | XFER_ALL_READ)) {
        if (TickTimesOut(&record->ticks, TRANSFER_DATA_TICKS))
            DestroyWindow(hwnd);
        return;
    }
    // Only the states before the data phase get this far; they use the time-outs shared with the
    // other senders.
    SenderOnTimer(hwnd, record, PictureSendTexts);
}

void PicsWorkerOnDestroy(HWND hwnd, bool receiving)
{
    if (!OwnsPictureTransfer(hwnd))
        return;
    // Needs the record, so it comes before the release.
    StopPause(hwnd, PictureTransfer);
    // The receiver's data connection always closes gracefully, even when
    // the record was still marked as connecting.
    if (receiving && PictureTransfer->state == XFER_CONNECTING)
        PictureTransfer->state = XFER_MOVING;
    // Gets the address of the global pointer: a null PictureTransfer is what lets the next
    // transfer start, as any other value is answered as busy.
    ReleaseTransfer(&PictureTransfer);
}

// ---- receiving ---------------------------------------------------------------

void ReceivePictureData(HWND hwnd, TransferRecord *record)
{
    // Called for each FD_READ and again from the FD_CLOSE branch. It reads until the socket has no
    // more for now or the picture is complete, then hands the block to the viewer and closes the
    // window.
    ShowNetActivity(2);
    // The block is gone once the viewer has taken it, so a late event that arrives while the
    // viewer opens ends here.
    if (!record->picture)
        return;
    // Straight into the block of the announced size, never beyond it.
    while (uint32_t wanted = ReceiveBytesWanted(record->size, record->done, record->size)) {
        // With 10000 bytes announced and 4096 stored, the next read lands at offset 4096 and may
        // bring at most 5904 more.
        int n = recv(record->socket, (char *)record->picture + record->done, (int)wanted, 0);
        if (n == SOCKET_ERROR) {
            // WSAEWOULDBLOCK only means that nothing is waiting; Windows posts another FD_READ
            // when more arrives. Other errors end the receive.
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                DestroyWindow(hwnd);
            else
                record->ticks = 0;
            return;
        }
        record->ticks = 0;
        // Zero means the peer has closed its side; the FD_CLOSE branch deals with that.
        if (n <= 0 || (uint32_t)n > wanted)
            return;
        record->done += (uint32_t)n;
        TransferStatus("Receiving picture %ld of %ld.", (long)record->done, (long)record->size);
    }
    if (record->done != record->size)
        return;
    TransferStatus("Picture file transfer complete.");
    // Ownership moves to DisplayJpegPicture, which frees the block or gives it to a viewer. The
    // record's pointer is cleared first so that releasing the record cannot free it a second time.
    uint8_t *picture = record->picture;
    record->picture = nullptr;
    ConnectionRecord *connection = record->connection;
    DisplayJpegPicture(MainWindow, picture, record->done, connection);
    // Opening the viewer sends window messages, so the transfer may have ended in the meantime.
    if (StillDriving(hwnd, record, PictureTransfer))
        DestroyWindow(hwnd);
}

void PicsRecvOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event)
{
    TransferRecord *record = PictureTransfer;
    if (!OwnsPictureTransfer(hwnd) || socket != record->socket || socket == INVALID_SOCKET)
        return;
    if (error) {
        TransferStatus("Error during picture file transfer. Halting receive.");
        DestroyWindow(hwnd);
        return;
    }
    switch (event) {
    // Comes only when this copy opened the data connection for an in-band request.
    // HandlePictureRequest takes over a connected socket and asks for FD_READ and FD_CLOSE alone.
    case FD_CONNECT: ReceiverOnConnected(hwnd, record); return;
    case FD_READ: ReceivePictureData(hwnd, record); return;
    case FD_CLOSE:
        // Bytes still waiting when the close is reported complete the
        // picture; a picture that stays incomplete is discarded.
        for (int i = 0; i < 64 && StillDriving(hwnd, record, PictureTransfer) && record->done < record->size; i++) {
            // A pass that adds nothing ends the loop, and 64 passes are the upper limit, so a
            // close cannot hold up the message loop. A pass that completes the picture destroys
            // the window, which ends the loop too.
            uint32_t before = record->done;
            ReceivePictureData(hwnd, record);
            if (!StillDriving(hwnd, record, PictureTransfer) || record->done == before)
                break;
        }
        if (StillDriving(hwnd, record, PictureTransfer))
            DestroyWindow(hwnd);
        return;
    }
}

void PicsRecvOnTimer(HWND hwnd)
{
    if (OwnsPictureTransfer(hwnd))
        ReceiverOnTimer(hwnd, PictureTransfer, "Timeout during picture file transfer.  Halting receive.");
}

// The picture window of a receive must be closed before the refusal goes
// out on the request's socket, which the record must not close.
void AbandonPictureReceive(HWND hwnd)
{
    if (PictureTransfer && PictureTransfer->window == hwnd)
        PictureTransfer->socket = INVALID_SOCKET;
    // WM_DESTROY is handled before DestroyWindow returns, so the slot is free again when the
    // caller sends its refusal.
    DestroyWindow(hwnd);
}

} // namespace

// Allocates the record and the hidden window that drives it. Null means that a transfer is already
// running or that something could not be created; in the second case the slot is empty again.
HWND CreatePicsXferWindow(HWND parent, const char *className)
{
    if (PictureTransfer)
        return nullptr;
    TransferRecord *record = AllocTransferRecord();
    if (!record)
        return nullptr;
    // Must be set before CreateWindowExA, because WM_CREATE runs inside that call and claims the
    // record through this pointer.
    PictureTransfer = record;
    HWND hwnd = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, AppInstance, nullptr);
    if (!hwnd) {
        // Released once: the window's destruction may have done it already.
        if (PictureTransfer == record)
            ReleaseTransfer(&PictureTransfer);
        return nullptr;
    }
    ShowWindow(hwnd, SW_HIDE);
    return hwnd;
}

// Needs the record made by CreatePicsXferWindow. On 0 the record is unchanged; on 1 it holds the
// socket and the picture block, and releasing it deals with both.
int PreparePicsReceive(const TransferRequest *request, SOCKET socket, ConnectionRecord *connection)
{
    TransferRecord *record = PictureTransfer;
    if (!record)
        return 0;
    // No peer of ours sends a picture above the limit or an empty one; a
    // claim beyond it would only make this copy hold memory for nothing.
    uint8_t *picture = request->size && request->size <= MAX_PICTURE_BYTES
                           ? (uint8_t *)AllocGlobalMem(request->size)
                           : nullptr;
    if (!picture) {
        TransferStatus("Unable to allocate enough memory for picture.");
        return 0;
    }
    record->direction = XFER_RECEIVING;
    record->id = request->id;
    record->size = request->size;
    record->picture = picture;
    record->socket = socket;
    record->done = 0;
    record->ticks = 0;
    // HandlePictureRequest moves this on to XFER_MOVING once its reply is out; an in-band receive
    // still has to connect.
    record->state = XFER_CONNECTING;
    record->connection = connection;
    return 1;
}

const char *OwnPicturePath()
{
    // Without a local user the path is empty, which StartPictureSend reports as a picture it
    // cannot open.
    return LocalUser ? LocalUser->picture : "";
}

// The texts are matched to SendTexts by position, and their placeholders to the arguments of the
// shared sender. Most take the host first, but the declined text takes the file and then the host,
// so a swapped entry would still compile and print the wrong values.
const SendTexts PictureSendTexts = {
    "Picture file transfer requested. Waiting for response.",
    "Cannot create XFER PICS reply socket for remote host %s, error %d: %s",
    "Picture file transfer accepted. Sending file.",
    "Picture transfer accepted.  Sending file.",
    "Bad XFER PICS port packet received.",
    "Cannot initiate XFER PICS connection with remote host %s, error %d: %s",
    "Cannot initiate PICTURE transfer connection with remote host %s, error %d: %s",
    "Cannot send XFER PICS command to remote host %s, error %d: %s",
    "Remote host %s picture file transfer service busy.",
    "Remote host %s unable to start picture file transfer service.",
    "Transfer of picture file %s declined by remote host %s.",
    PictureRefusalText,
    "Error reading picture file %s.",
    "Cannot send picture data to remote host %s, error %d: %s",
    "Cannot send picture file to remote host %s, error %d: %s",
    false,
    "Cannot get PICTURE transfer response from remote host %s, error %d: %s",
    "Remote host %s closed picture file transfer connection.",
    "Timeout waiting for remote host %s to respond to Picture transfer request.",
};

void NotePictureAsked(ConnectionRecord *connection)
{
    // Stored by address and time; both request handlers look the ask up by the peer's address.
    if (connection)
        NotePictureAsk(&Asks, connection->peerAddress, GetTickCount());
}

// Returns 1 once the receive has taken over the socket. On 0 a refusal has been sent and the
// socket is still open.
int HandlePictureRequest(HWND mainWindow, SOCKET socket, const TransferRequest &request)
{
    (void)mainWindow;
    uint32_t address = PeerAddressOf(socket);
    ConnectionRecord *connection = ConnectionOfAddress(address);
    if (!connection) {
        SendNackReply(socket, request.id, NACK_CANNOT_SET_UP);
        return 0;
    }
    // Tested before TakePictureAsk, so a busy refusal leaves the noted asks untouched.
    if (PictureTransfer) {
        SendNackReply(socket, request.id, NACK_PICTURE_BUSY);
        return 0;
    }
    // A picture nobody asked for is not shown on the user's screen.
    if (!TakePictureAsk(&Asks, address, GetTickCount())) {
        SendNackReply(socket, request.id, NACK_CANNOT_SET_UP);
        return 0;
    }
    HWND hwnd = CreatePicsXferWindow(MainWindow, kPicsRecvClass);
    if (!hwnd) {
        SendNackReply(socket, request.id, NACK_CANNOT_SET_UP);
        return 0;
    }
    // The record gets the socket first, then the window gets its events, and only then is the peer
    // told to send. WSAAsyncSelect also makes the socket non-blocking, which the read loop in
    // ReceivePictureData relies on.
    if (!PreparePicsReceive(&request, socket, connection) ||
        WSAAsyncSelect(socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE) != 0 ||
        !SendPortReply(socket, request.id, 0)) {
        AbandonPictureReceive(hwnd);
        SendNackReply(socket, request.id, NACK_CANNOT_SET_UP);
        return 0;
    }
    PictureTransfer->state = XFER_MOVING;
    return 1;
}

// The same checks as HandlePictureRequest, but refusals travel over the chat connection, which
// must not be null.
void HandleInbandPictureRequest(ConnectionRecord *connection, const TransferRequest &request)
{
    if (PictureTransfer) {
        SendInbandNack(connection, request.id, NACK_PICTURE_BUSY);
        return;
    }
    if (!TakePictureAsk(&Asks, connection->peerAddress, GetTickCount())) {
        SendInbandNack(connection, request.id, NACK_CANNOT_SET_UP);
        return;
    }
    HWND hwnd = CreatePicsXferWindow(MainWindow, kPicsRecvClass);
    if (!hwnd) {
        SendInbandNack(connection, request.id, NACK_CANNOT_SET_UP);
        return;
    }
    int stage = 0;
    // There is no socket yet: StartDataConnect opens the data connection, and FD_CONNECT later
    // reports the result to this window.
    if (!PreparePicsReceive(&request, INVALID_SOCKET, connection) ||
        StartDataConnect(PictureTransfer, hwnd, &stage) != 0) {
        // Plain destruction is enough here, since the refusal does not need a socket held by the
        // record.
        DestroyWindow(hwnd);
        SendInbandNack(connection, request.id, NACK_CANNOT_SET_UP);
    }
}

// ---- the worker windows ------------------------------------------------------------

LRESULT CALLBACK PicsXmitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return StartPictureSend(hwnd, ((const CREATESTRUCTA *)lParam)->hwndParent) ? 0 : -1;
    case UM_SOCKETEVENT:
        PicsXmitOnSocketEvent(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    case WM_TIMER: PicsXmitOnTimer(hwnd, wParam); return 0;
    // Marks the window as painted; otherwise Windows would keep sending WM_PAINT.
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_DESTROY: PicsWorkerOnDestroy(hwnd, false); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK PicsRecvWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Only a fresh record without a window may be claimed; -1 makes the creation fail.
        if (!PictureTransfer || PictureTransfer->window)
            return -1;
        PictureTransfer->window = hwnd;
        return 0;
    case UM_SOCKETEVENT:
        PicsRecvOnSocketEvent(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    case WM_TIMER: PicsRecvOnTimer(hwnd); return 0;
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_DESTROY: PicsWorkerOnDestroy(hwnd, true); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void ShowPeerPicture(HWND window, ConnectionRecord *record)
{
    char key[256];
    SavedPictureKey(record, key, sizeof(key));
    char saved[MAX_PATH];
    // A missing entry gives an empty string, which skips the question. PicsOnSave writes under the
    // section named by IDS_PICTURES_SECTION, so that text must match this one for saved pictures
    // to be found.
    GetPrivateProfileStringA("PICTURES", key, "", saved, sizeof(saved), Settings->IniPath);
    if (saved[0]) {
        int answer = ReportMessage(window, REPORT_BOX, MB_YESNOCANCEL | MB_ICONQUESTION, "%s",
                                   LoadResString(IDS_SHOW_SAVED_PICTURE));
        // The question is modal: the peer may have gone while it was up,
        // and a new peer may have taken its record's memory.
        if (answer == IDCANCEL || !IsConnectionOf(record, window))
            return;
        // Yes shows the saved copy; No, or a copy that cannot be shown, asks the peer again.
        if (answer == IDYES && ShowSavedPicture(window, saved))
            return;
    }
    // Noted only when the request went out, as the note is what later lets the peer's picture in.
    if (SendPictureRequest(record))
        NotePictureAsked(record);
}
