// File sending and receiving: the two hidden worker windows, the request
// handlers of both roads, the File Request dialog and the preparation of a
// received file.
#include <cstring>

#include "base/alert.h"
#include "base/base_res.h"
#include "base/choosers.h"
#include "base/classes.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"
#include "chat/pick_party.h"
#include "transfer/transfer_res.h"
#include "transfer/transfer_work.h"

namespace {

const char kTransmitClass[] = "MirvakTransmit";
const char kReceiveClass[] = "MirvakReceive";

// The path block a creation hands over: the window takes it (and clears
// the pointer) or the creator frees it.
struct SendStart {
    char *path;
};

void EnableSendButtons(BOOL on, BOOL mainToo)
{
    if (mainToo && MainToolbar)
        SendMessageA(MainToolbar, UM_TB_ENABLEBUTTON, IDM_SEND, on);
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->bar)
            SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_SEND, on);
}

bool OwnsFileTransfer(HWND hwnd)
{
    return FileTransfer && FileTransfer->window == hwnd;
}

// After a box or dialog: the window, and the transfer it drives, may be gone.
bool StillSending(HWND hwnd, TransferRecord *record)
{
    return StillDriving(hwnd, record, FileTransfer);
}

// The request as the peer's version takes it: XFER from version 172 on.
int BuildTransferRequest(const TransferRecord *record, uint8_t out[XFER_RECORD_SIZE])
{
    TransferRequest request = {};
    request.id = record->id;
    request.size = record->size;
    AnnouncedName(record->path, request.name);
    request.flags = TRANSFER_KIND_FILE;
    if (record->connection->version >= XFER_PEER_VERSION) {
        BuildXferRecord(request, out);
        return XFER_RECORD_SIZE;
    }
    BuildFileRecord(request, out);
    return FILE_RECORD_SIZE;
}

// The connection a send goes to; none (without a message) ends the start.
ConnectionRecord *ChooseSendConnection(HWND hwnd, ConnectionRecord *given, bool haveGiven)
{
    if (haveGiven)
        return IsConnectionListed(given) ? given : nullptr;
    if (!ConnectionList)
        return nullptr;
    if (!ConnectionList->next)
        return ConnectionList;
    ConnectionRecord *chosen = PickParty(hwnd, 0);
    return chosen == PICK_PARTY_ALL ? nullptr : chosen;
}

bool StartFileSend(HWND hwnd, HWND parent, SendStart *start)
{
    char *block = start ? start->path : nullptr;
    if (start)
        start->path = nullptr;
    if (FileTransfer) {
        // The running transfer stays exactly as it is.
        if (block)
            FreeGlobalMem(&block);
        return false;
    }
    TransferRecord *record = AllocTransferRecord();
    if (!record) {
        if (block)
            FreeGlobalMem(&block);
        return false;
    }
    FileTransfer = record;
    record->window = hwnd;
    EnableSendButtons(FALSE, TRUE);
    bool haveGiven = parent && parent != MainWindow;
    ConnectionRecord *given = haveGiven ? ConnectionOfWindow(parent) : nullptr;

    record->direction = XFER_SENDING;
    record->id = htonl(RequestCounter++);
    record->state = XFER_NEW;
    if (block) {
        CopyText(record->path, sizeof(record->path), block);
        FreeGlobalMem(&block);
    } else if (!BrowseForFile(hwnd, record->path, IDS_SEND_FILE_TITLE, IDS_SEND_FILE_FILTER, IDS_SEND_FILE_EXT) ||
               !StillSending(hwnd, record)) {
        return false;
    }
    record->file = CreateFileA(record->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record->file == INVALID_HANDLE_VALUE) {
        TransferBox(hwnd, "Cannot open file %s for transfer to host.", record->path);
        return false;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(record->file, &high);
    // The size field is 32 bits: a larger file cannot be announced truly.
    if (size == INVALID_FILE_SIZE || high) {
        TransferBox(hwnd, "Cannot open file %s for transfer to host.", record->path);
        return false;
    }
    record->size = size;
    ConnectionRecord *c = ChooseSendConnection(hwnd, given, haveGiven);
    if (!c || !StillSending(hwnd, record))
        return false;
    record->connection = c;
    // A receiver of any version may ask its user for 90 ticks: its answer
    // is waited for longer than that, so that a late Yes still finds the
    // send.
    record->replyTicks = TRANSFER_ANSWER_TICKS;
    bool inBand = c->direction == CONN_INCOMING && (c->state & CONN_CONNECTED) && c->version >= XFER_PEER_VERSION;
    uint8_t request[XFER_RECORD_SIZE];
    int requestSize = BuildTransferRequest(record, request);
    return StartSendRequest(hwnd, record, FileSendTexts, inBand, request, (size_t)requestSize);
}

void SendTransferRequest(HWND hwnd, TransferRecord *record)
{
    uint8_t request[XFER_RECORD_SIZE];
    int size = BuildTransferRequest(record, request);
    SendRequestOnConnect(hwnd, record, &FileTransfer, FileSendTexts, request, size);
}

void ReadTransferReply(HWND hwnd, TransferRecord *record)
{
    ReadSendReply(hwnd, record, &FileTransfer, FileSendTexts, record->path);
}

void SendFileData(HWND hwnd, TransferRecord *record)
{
    int step = SendPass(hwnd, record, &FileTransfer, FileSendTexts, record->path);
    if (step > 0) {
        ReportProgress(record, false);
        return;
    }
    if (step < 0)
        return;
    ReportProgress(record, true);
    record->state = XFER_ALL_READ;
    TransferBox(hwnd, "File send complete.  Waiting for receive completion.");
    // The receiver's close usually ends the transfer while the box is up.
    if (StillSending(hwnd, record))
        DestroyWindow(hwnd);
}

const SendSteps kFileSendSteps = {SendTransferRequest, ReadTransferReply, SendFileData};

void TransmitOnSocketEvent(HWND hwnd, SOCKET socket, int error, int event)
{
    TransferRecord *record = FileTransfer;
    if (!OwnsFileTransfer(hwnd) || socket != record->socket || socket == INVALID_SOCKET)
        return;
    // A paused send goes on from its timer, not from a notification.
    if (record->paused && !error && event == FD_WRITE)
        return;
    SenderOnSocketEvent(hwnd, record, &FileTransfer, FileSendTexts, kFileSendSteps, record->path, error, event);
}

void TransmitOnTimer(HWND hwnd, UINT_PTR timer)
{
    if (!OwnsFileTransfer(hwnd) || ShowHeldProgress(hwnd, FileTransfer, timer))
        return;
    if (!ResumePass(hwnd, FileTransfer, timer, SendFileData))
        SenderOnTimer(hwnd, FileTransfer, FileSendTexts);
}

// A receive that ends without the whole file says how far it came.
void ShowIncomplete(const TransferRecord *record, const char *format)
{
    TransferStatus(format, (unsigned long)record->done, (unsigned long)record->size);
}

bool SettleWholeFile(HWND hwnd, TransferRecord *record, bool mayWait);

// The end of every transfer, once: the pop-up, the socket, the file, the
// record, and the Send commands again.
void WorkerOnDestroy(HWND hwnd)
{
    if (!OwnsFileTransfer(hwnd))
        return;
    TransferRecord *record = FileTransfer;
    StopPause(hwnd, record);
    // A whole file still waiting for its name takes it now, or another:
    // nothing removes it.
    if (record->whole) {
        KillTimer(hwnd, TRANSFER_RENAME_TIMER);
        SettleWholeFile(hwnd, record, false);
    }
    // Every end of a receive that was not told yet (the chat closing, the
    // program ending) still says that the file did not arrive.
    if (record->direction == XFER_RECEIVING && record->partial[0] && !record->endShown)
        ShowIncomplete(record, "File transfer incomplete.  %lu of %lu bytes received.");
    CloseFileXferWindow();
    ReleaseTransfer(&FileTransfer);
    EnableSendButtons(TRUE, FALSE);
    if (ConnectionList && MainToolbar)
        SendMessageA(MainToolbar, UM_TB_ENABLEBUTTON, IDM_SEND, TRUE);
    if (MainWindow) {
        SendMessageA(MainWindow, WM_SETFOCUS, 0, 0);
        PostMessageA(MainWindow, UM_RESTORETOPMOST, 0, 0);
    }
}

void WorkerOnCommand(HWND hwnd, int id)
{
    if (id != IDC_POPUP_CANCEL)
        return;
    if (OwnsFileTransfer(hwnd) && FileTransfer->direction == XFER_RECEIVING && !FileTransfer->endShown) {
        ShowIncomplete(FileTransfer, "File transfer cancelled.  %lu of %lu bytes received.");
        FileTransfer->endShown = 1;
    }
    CloseFileXferWindow();
    DestroyWindow(hwnd);
}

void WorkerOnPaint(HWND hwnd)
{
    ValidateRect(hwnd, nullptr);
}

// ---- receiving ---------------------------------------------------------------

// The end of a receive that did not bring the whole file, once the status
// line has said why: the worker window closes, which removes the partial
// file.  Nothing is posted onward.
void FailReceive(HWND hwnd, TransferRecord *record)
{
    record->endShown = 1;
    DestroyWindow(hwnd);
}

// The last file call failed only because its new name is another file's.
bool NameTaken()
{
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// The rename of a whole file is tried again while another program (a
// virus scanner, an indexer) holds it or the old file for a moment: after
// 50, 100, 200, 400 and 800 milliseconds.
const uint32_t kRenameRetries = 5;
const UINT kRenameFirstMillis = 50;

// Which file the path names now; false when it cannot be opened.  Opening it
// for its attributes alone shares everything, so another program that
// holds it does not stand in the way.
bool ReadFileIdentity(const char *path, FileIdentity *out)
{
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!read)
        return false;
    out->volume = info.dwVolumeSerialNumber;
    out->indexHigh = info.nFileIndexHigh;
    out->indexLow = info.nFileIndexLow;
    out->written = info.ftLastWriteTime;
    return true;
}

// Whether the file at the target is still the one the user agreed to
// replace, unwritten since: a file saved there meanwhile, or the old one
// edited, is not replaced without asking.
bool IsAgreedFile(const TransferRecord *record)
{
    FileIdentity now;
    const FileIdentity &then = record->agreedFile;
    return record->replaceAgreed && ReadFileIdentity(record->target, &now) && now.volume == then.volume &&
           now.indexHigh == then.indexHigh && now.indexLow == then.indexLow &&
           CompareFileTime(&now.written, &then.written) == 0;
}

// Whether another program holds the file at path open without letting it
// be deleted, which is what stops its replacement.
bool HeldOpen(const char *path)
{
    HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// A whole file whose own name cannot be taken goes to the first free
// "name (n).ext" beside it, with no limit to n: the partial file's
// directory, not the download directory, which may have been changed
// since (and be on another drive).  Its base name comes back in kept.
// False when no such name could be taken.
bool KeepUnderFreeName(TransferRecord *record, char *kept, size_t keptCap)
{
    char dir[MAX_PATH];
    CopyText(dir, sizeof(dir), record->partial);
    if (char *slash = std::strrchr(dir, '\\'))
        *slash = 0;
    for (uint32_t n = 1; n != 0; n++) {
        char path[MAX_PATH];
        if (!KeptFileName(record->path, n, kept, keptCap) || !JoinPathWhole(path, sizeof(path), dir, kept))
            break;
        if (MoveFileExA(record->partial, path, 0)) {
            CopyText(record->target, sizeof(record->target), path);
            return true;
        }
        if (!NameTaken())
            break;
    }
    kept[0] = 0;
    return false;
}

// Why a whole file did not take its name (the name, then where it is).
const char *KeptReason(const TransferRecord *record, bool agreed, DWORD error)
{
    if (GetFileAttributesA(record->target) != INVALID_FILE_ATTRIBUTES) {
        if (!record->replaceAgreed)
            return "File transfer complete, but %s was created meanwhile.  The file was kept as %s.";
        if (!agreed)
            return LoadResString(IDS_KEPT_CHANGED);
        if (HeldByAnother(error) && HeldOpen(record->target))
            return LoadResString(IDS_KEPT_IN_USE);
    }
    return "File transfer complete, but the file could not be saved as %s.  It was kept as %s.";
}

// The main window offers a received file as a sound, by its base name.
void PostReceivedName(const char *name)
{
    char *block = (char *)AllocGlobalMem(MAX_PATH);
    if (!block)
        return;
    CopyText(block, MAX_PATH, name);
    if (!MainWindow || !PostMessageA(MainWindow, UM_FILERECEIVED, 0, (LPARAM)block))
        FreeGlobalMem(&block);
}

// The whole file could not take its name: it is kept under a free name
// beside it, and failing that where it was written, which is no longer
// recorded as partial, so no clean-up takes it.  The status line says why
// and where.
void KeepWholeFile(TransferRecord *record, bool agreed, DWORD error)
{
    const char *why = KeptReason(record, agreed, error);
    char taken[MAX_PATH];
    CopyText(taken, sizeof(taken), record->target);
    char kept[MAX_PATH];
    if (!KeepUnderFreeName(record, kept, sizeof(kept)))
        CopyText(record->target, sizeof(record->target), record->partial);
    TransferStatus(why, taken, record->target);
    if (kept[0])
        PostReceivedName(kept);
}

// The whole file takes its name, replacing the file there only when it is
// still the one the user agreed to replace.  While another program holds
// either file, the rename is tried again on the window's timer (when
// mayWait: the window is not ending); then, or when the name is another
// file's, the file is kept (KeepWholeFile).  False while a try waits.
bool SettleWholeFile(HWND hwnd, TransferRecord *record, bool mayWait)
{
    bool agreed = IsAgreedFile(record);
    if (MoveFileExA(record->partial, record->target, agreed ? MOVEFILE_REPLACE_EXISTING : 0)) {
        TransferStatus("File transfer complete.");
        PostReceivedName(record->path);
    } else {
        DWORD error = GetLastError();
        if (mayWait && HeldByAnother(error) && record->renameTries < kRenameRetries &&
            SetTimer(hwnd, TRANSFER_RENAME_TIMER, kRenameFirstMillis << record->renameTries, nullptr)) {
            record->renameTries++;
            return false;
        }
        KeepWholeFile(record, agreed, error);
    }
    record->whole = 0;
    record->partial[0] = 0;
    return true;
}

// Exactly the announced size has arrived: the file takes its name
// (SettleWholeFile), and the worker window closes, at once or once the
// rename has been tried again.
void FinishReceive(HWND hwnd, TransferRecord *record)
{
    record->endShown = 1;
    // Whole from here: no clean-up may take it any more, whatever becomes
    // of its name.  The record goes while the file is still held open
    // without sharing, so that no clean-up takes it in between either.
    ForgetPartial(record->partial);
    record->whole = 1;
    CloseHandle(record->file);
    record->file = INVALID_HANDLE_VALUE;
    // The connection closes with the window: the sender sees the end only
    // once the file has its name.
    if (SettleWholeFile(hwnd, record, true))
        DestroyWindow(hwnd);
}

// Whether the file at path could be replaced by the rename that ends a
// receive, found out without changing it: not a folder and not read-only.
// One that another program holds open is taken on: the hold may end
// before the data does, and if not, the received file is kept under a
// free name.  A name that is free can always be taken.
bool CanReplace(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

bool TargetStillReplaceable(const TransferRecord *record)
{
    return !record->replaceAgreed || CanReplace(record->target);
}

// A receive in the stream whose connect-back came up but which cannot
// take its name after all: refused as its preparation would have been.
void RefuseAfterConnect(HWND hwnd, TransferRecord *record)
{
    TransferStatus("Error opening file.  Transfer cancelled.");
    if (record->connection && IsConnectionListed(record->connection))
        SendInbandNack(record->connection, record->id, NACK_FILE_CANNOT_START);
    FailReceive(hwnd, record);
}

void JudgeReceive(HWND hwnd, TransferRecord *record, ReceiveStep step)
{
    switch (step) {
    case RECEIVE_WAITING: record->ticks = 0; return;
    case RECEIVE_COMPLETE: FinishReceive(hwnd, record); return;
    case RECEIVE_CLOSED:
        ShowIncomplete(record, "File transfer incomplete.  %lu of %lu bytes received.");
        FailReceive(hwnd, record);
        return;
    case RECEIVE_FAILED:
        TransferStatus("Error during file transfer. Halting receive.");
        FailReceive(hwnd, record);
        return;
    case RECEIVE_WRITE_FAILED:
        TransferStatus("Error writing file %s.  Transfer cancelled.", record->target);
        FailReceive(hwnd, record);
        return;
    }
}

// What has arrived goes into the file, in a pass of bounded work.
void ReceiveMore(HWND hwnd, TransferRecord *record)
{
    JudgeReceive(hwnd, record, ReceivePass(hwnd, record, true));
}

// The data connection is up and the PORT went out: an empty file is
// complete at once.
void ReceiveStarted(HWND hwnd, TransferRecord *record)
{
    if (record->state == XFER_MOVING && record->size == 0)
        FinishReceive(hwnd, record);
}

void ReceiveFileData(HWND hwnd, SOCKET socket, int error, int event)
{
    TransferRecord *record = FileTransfer;
    if (!OwnsFileTransfer(hwnd) || socket != record->socket || socket == INVALID_SOCKET)
        return;
    // A whole file waits only for its name: nothing the connection says
    // matters any more.
    if (record->whole)
        return;
    if (error) {
        TransferStatus("Error during file transfer. Halting receive.");
        FailReceive(hwnd, record);
        return;
    }
    switch (event) {
    case FD_CONNECT:
        // Time has passed since the user agreed to replace the old file:
        // one that cannot be replaced now is refused before the PORT.
        if (record->state == XFER_CONNECTING && !TargetStillReplaceable(record)) {
            RefuseAfterConnect(hwnd, record);
            return;
        }
        ReceiverOnConnected(hwnd, record);
        ReceiveStarted(hwnd, record);
        return;
    case FD_READ:
        // A paused receive goes on from its timer.
        if (record->state == XFER_MOVING && !record->paused)
            ReceiveMore(hwnd, record);
        return;
    case FD_CLOSE: {
        // The close can be reported before the last bytes are read: take
        // them first, so that a sender that closes at the end is complete.
        StopPause(hwnd, record);
        ReceiveStep step = record->state == XFER_MOVING ? ReceivePass(hwnd, record, false) : RECEIVE_CLOSED;
        JudgeReceive(hwnd, record, step == RECEIVE_WAITING ? RECEIVE_CLOSED : step);
        return;
    }
    }
}

void ReceiveOnTimer(HWND hwnd, UINT_PTR timer)
{
    if (!OwnsFileTransfer(hwnd) || ShowHeldProgress(hwnd, FileTransfer, timer))
        return;
    TransferRecord *record = FileTransfer;
    if (timer == TRANSFER_RENAME_TIMER) {
        KillTimer(hwnd, timer);
        if (record->whole && SettleWholeFile(hwnd, record, true))
            DestroyWindow(hwnd);
        return;
    }
    // A whole file waiting for its name has no time-out to count.
    if (record->whole || ResumePass(hwnd, record, timer, ReceiveMore))
        return;
    if (TickTimesOut(&record->ticks, TRANSFER_DATA_TICKS)) {
        TransferStatus("Timeout during file transfer.  Halting receive.");
        FailReceive(hwnd, record);
    }
}

// Creates the partial file in the download directory under a name that no
// file has yet, in its short form where the directory leaves no room for
// the long one, and records it; its path comes back in partial (empty on
// failure).  Opened without sharing: nobody else writes it, and no
// clean-up of a running copy removes it while it is written.
HANDLE CreatePartialFile(char *partial, size_t cap)
{
    uint32_t serial = GetTickCount() ^ (GetCurrentProcessId() << 16);
    bool shortForm = false;
    for (int tries = 0; tries < 64; tries++, serial++) {
        char name[PARTIAL_NAME_LENGTH + 1];
        PartialFileName(serial, shortForm, name);
        if (!JoinPathWhole(partial, cap, Settings->DownloadDir, name)) {
            if (shortForm)
                break;
            shortForm = true;
            continue;
        }
        // A name recorded for another directory stays that one's.
        if (IsPartialRecorded(name))
            continue;
        HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            RecordPartial(partial);
            return file;
        }
        if (!NameTaken())
            break;
    }
    partial[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// ---- the requests -----------------------------------------------------------------

bool FileBusy()
{
    return FileTransfer || FileRequestList;
}

// The File Request dialog's and the preparation's modal steps may let the
// chat connection close, and the requester on the command port hang up.
int AskAndCheck(TransferRequest *request, ConnectionRecord *connection, SOCKET *socket, uint32_t *refusal)
{
    if (FileRequestMode == 2) {
        *refusal = NACK_FILE_DECLINED;
        return 0;
    }
    if (!AskFileRequest(MainWindow, request, connection, socket)) {
        *refusal = NACK_FILE_DECLINED;
        return 0;
    }
    return 1;
}

} // namespace

// ---- the shared entry points ---------------------------------------------------

HWND CreateTransferWindow(HWND parent, const char *className, char *path)
{
    bool sending = std::strcmp(className, kTransmitClass) == 0;
    SendStart start = {path};
    HWND hwnd = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400, 200,
                                parent, nullptr, AppInstance, sending ? &start : nullptr);
    if (start.path)
        FreeGlobalMem(&start.path);
    if (!hwnd)
        return nullptr;
    ShowWindow(hwnd, SW_HIDE);
    TransferRecord *record = FileTransfer;
    if (!record || record->window != hwnd) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    char peer[256] = "";
    if (record->connection)
        wsprintfA(peer, "%s@%s", record->connection->user, record->connection->host);
    char name[MAX_PATH];
    const char *base = std::strrchr(record->path, '\\');
    CopyText(name, sizeof(name), base ? base + 1 : record->path);
    if (!OpenFileXferWindow(hwnd, sending ? 1 : 0, peer, name, record->size)) {
        TransferStatus("Unable to create File Transfer window.");
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (MainWindow)
        SetAlwaysOnTop(MainWindow, 0, 0);
    return hwnd;
}

void PostTransferProgress(uint32_t *done)
{
    HWND popup = FileXferWindow();
    if (!popup)
        return;
    MSG waiting;
    if (PeekMessageA(&waiting, popup, UM_XFERPROGRESS, UM_XFERPROGRESS, PM_NOREMOVE))
        return;
    PostMessageA(popup, UM_XFERPROGRESS, 0, (LPARAM)done);
}

const SendTexts FileSendTexts = {
    "File transfer requested. Waiting for response.",
    "Cannot create reply socket for remote host %s, error %d: %s",
    "Transfer accepted.  Sending file.",
    "Transfer accepted.  Sending file.",
    "Bad port packet received.",
    "Cannot initiate connection with remote host %s, error %d: %s",
    "Cannot initiate connection with remote host %s, error %d: %s",
    "Cannot send FILE command to remote host %s, error %d: %s",
    "Remote host %s file transfer service busy.",
    "Remote host %s unable to start file transfer service.",
    "Transfer of %s declined by remote host %s.",
    FileRefusalText,
    "Error reading file %s.",
    "Cannot send data to remote host %s, error %d: %s",
    "Cannot send file %s to remote host %s, error %d: %s",
    true,
    "Cannot get response from remote host %s, error %d: %s",
    "Remote host %s closed file transfer connection.",
    "Timeout waiting for remote host %s to respond to transfer request.",
};

int HandleFileRequest(HWND mainWindow, SOCKET socket, const TransferRequest &received)
{
    (void)mainWindow;
    TransferRequest request = received;
    if (FileBusy()) {
        SendNackReply(socket, request.id, NACK_FILE_BUSY);
        return 0;
    }
    ConnectionRecord *connection = ConnectionOfAddress(PeerAddressOf(socket));
    if (!connection) {
        SendNackReply(socket, request.id, NACK_FILE_CANNOT_START);
        return 0;
    }
    uint32_t refusal = 0;
    int accepted = AskAndCheck(&request, connection, &socket, &refusal);
    if (socket == INVALID_SOCKET) {
        // The requester hung up while its dialog was open; the main window
        // closed the socket and ended the dialog.
        TransferStatus("Connection to host requesting file transfer terminated.");
        return 1;
    }
    if (!accepted) {
        SendNackReply(socket, request.id, refusal);
        return 0;
    }
    if (!IsConnectionListed(connection) || FileTransfer ||
        !PrepareReceiveFile(&request, INVALID_SOCKET, connection)) {
        SendNackReply(socket, request.id, NACK_FILE_CANNOT_START);
        return 0;
    }
    // The overwrite question is modal too.
    if (!IsConnectionListed(connection)) {
        ReleaseTransfer(&FileTransfer);
        SendNackReply(socket, request.id, NACK_FILE_CANNOT_START);
        return 0;
    }
    HWND hwnd = CreateTransferWindow(MainWindow, kReceiveClass, nullptr);
    if (!hwnd) {
        ReleaseTransfer(&FileTransfer);
        SendNackReply(socket, request.id, NACK_FILE_CANNOT_START);
        return 0;
    }
    // From here the transfer owns the socket.
    FileTransfer->socket = socket;
    if (WSAAsyncSelect(socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE) != 0 ||
        !SendPortReply(socket, request.id, 0)) {
        DestroyWindow(hwnd);
        return 1;
    }
    ReceiveStarted(hwnd, FileTransfer);
    return 1;
}

void HandleInbandFileRequest(ConnectionRecord *connection, const TransferRequest &received)
{
    TransferRequest request = received;
    if (FileBusy()) {
        SendInbandNack(connection, request.id, NACK_FILE_BUSY);
        return;
    }
    uint32_t refusal = 0;
    SOCKET none = INVALID_SOCKET;
    if (!AskAndCheck(&request, connection, &none, &refusal)) {
        if (IsConnectionListed(connection))
            SendInbandNack(connection, request.id, refusal);
        return;
    }
    if (!IsConnectionListed(connection))
        return;
    if (FileTransfer || !PrepareReceiveFile(&request, INVALID_SOCKET, connection)) {
        if (IsConnectionListed(connection))
            SendInbandNack(connection, request.id, NACK_FILE_CANNOT_START);
        return;
    }
    if (!IsConnectionListed(connection)) {
        ReleaseTransfer(&FileTransfer);
        return;
    }
    HWND hwnd = CreateTransferWindow(MainWindow, kReceiveClass, nullptr);
    if (!hwnd) {
        ReleaseTransfer(&FileTransfer);
        SendInbandNack(connection, request.id, NACK_FILE_CANNOT_START);
        return;
    }
    int stage = 0;
    if (StartDataConnect(FileTransfer, hwnd, &stage) != 0) {
        if (stage == 1) {
            // The socket could not be made: refuse while the window ends.
            SendInbandNack(connection, request.id, NACK_FILE_CANNOT_START);
        }
        DestroyWindow(hwnd);
    }
}

int AskFileRequest(HWND owner, TransferRequest *request, ConnectionRecord *connection, SOCKET *socket)
{
    PlayAlertSound(0);
    FileRequestPair pair = {request, connection};
    // With the request's socket in the entry, the main window ends the
    // dialog as declined when the requester hangs up.
    PendingDialog *entry =
        AddPendingDialog(&FileRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS, &pair, socket ? *socket : INVALID_SOCKET);
    if (!entry)
        return 0;
    INT_PTR result =
        DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_FILE_REQUEST), owner, FileReqDlgProc, (LPARAM)entry);
    if (socket)
        *socket = entry->socket;
    RemovePendingDialog(&FileRequestList, &entry);
    return result == 1 ? 1 : 0;
}

int PrepareReceiveFile(const TransferRequest *request, SOCKET socket, ConnectionRecord *connection)
{
    if (FileTransfer)
        return 0;
    TransferRecord *record = AllocTransferRecord();
    if (!record)
        return 0;
    FileTransfer = record;
    char base[XFER_NAME_FIELD] = "";
    char path[MAX_PATH] = "";
    bool named = ReceivedBaseName(request->name, base, sizeof(base)) &&
                 JoinPathWhole(path, sizeof(path), Settings->DownloadDir, base);
    // A library or program a peer chose would be loaded or started from
    // there: no answer of the user's makes that a file to keep.
    if (named && ReceivedNameWouldRun(base)) {
        TransferStatus("Transfer of %s refused: a file that could run as code is not received where Mirvak "
                       "loads its code.",
                       base);
        ReleaseTransfer(&FileTransfer);
        return 0;
    }
    uint32_t agreed = 0;
    FileIdentity agreedFile = {};
    if (named && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        // An old file that cannot be replaced (a folder, a read-only file,
        // one that cannot even be looked at) is refused now, before any
        // data moves, as the file's creation was refused before the data
        // went into a partial file.  What the user is asked to replace is
        // this file as it is now.
        named = CanReplace(path) && ReadFileIdentity(path, &agreedFile);
        if (named) {
            int answer = ReportMessage(MainWindow, REPORT_BOX, MB_YESNO | MB_ICONEXCLAMATION,
                                       "%s\nThis file already exists.\n\nReplace existing file?", path);
            // The question is modal: the transfer may have been ended meanwhile.
            if (FileTransfer != record) {
                return 0;
            }
            if (answer != IDYES) {
                TransferStatus("File already exists.  Transfer cancelled.");
                ReleaseTransfer(&FileTransfer);
                return 0;
            }
            // And the file may have been taken meanwhile.
            named = CanReplace(path);
            agreed = 1;
        }
    }
    // The data goes into a partial file beside the target: the file being
    // replaced stays as it is until the whole new one is there.
    HANDLE file = named ? CreatePartialFile(record->partial, sizeof(record->partial)) : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        TransferStatus("Error opening file.  Transfer cancelled.");
        ReleaseTransfer(&FileTransfer);
        return 0;
    }
    record->direction = XFER_RECEIVING;
    record->id = request->id;
    record->file = file;
    record->socket = socket;
    record->done = 0;
    record->ticks = 0;
    record->size = request->size;
    CopyText(record->path, sizeof(record->path), base);
    CopyText(record->target, sizeof(record->target), path);
    record->replaceAgreed = agreed;
    record->agreedFile = agreedFile;
    record->state = XFER_MOVING;
    record->connection = connection;
    return 1;
}

INT_PTR CALLBACK FileReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        PendingDialog *entry = (PendingDialog *)lParam;
        entry->dialog = dialog;
        const FileRequestPair *pair = (const FileRequestPair *)entry->request;
        const TransferRequest *request = (const TransferRequest *)pair->request;
        char peer[256] = "";
        if (pair->connection)
            wsprintfA(peer, "%s@%s", pair->connection->user, pair->connection->host);
        SetDlgItemTextA(dialog, IDC_FILEREQ_PEER, peer);
        SetDlgItemTextA(dialog, IDC_FILEREQ_NAME, request->name);
        char size[16];
        wsprintfA(size, "%lu", (unsigned long)request->size);
        SetDlgItemTextA(dialog, IDC_FILEREQ_SIZE, size);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (IsDlgButtonChecked(dialog, IDC_FILEREQ_YES) == BST_CHECKED)
                EndDialog(dialog, 1);
            else if (IsDlgButtonChecked(dialog, IDC_FILEREQ_NO) == BST_CHECKED)
                EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// ---- the worker windows ------------------------------------------------------------

LRESULT CALLBACK TransmitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTA *create = (const CREATESTRUCTA *)lParam;
        return StartFileSend(hwnd, create->hwndParent, (SendStart *)create->lpCreateParams) ? 0 : -1;
    }
    case UM_SOCKETEVENT:
        TransmitOnSocketEvent(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    case WM_TIMER: TransmitOnTimer(hwnd, wParam); return 0;
    case WM_COMMAND: WorkerOnCommand(hwnd, LOWORD(wParam)); return 0;
    case WM_PAINT: WorkerOnPaint(hwnd); return 0;
    case WM_DESTROY: WorkerOnDestroy(hwnd); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ReceiveWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Only a prepared receive that has no window yet is adopted.
        if (!FileTransfer || FileTransfer->direction != XFER_RECEIVING || FileTransfer->window)
            return -1;
        FileTransfer->window = hwnd;
        EnableSendButtons(FALSE, TRUE);
        return 0;
    case UM_SOCKETEVENT:
        ReceiveFileData(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    case WM_TIMER: ReceiveOnTimer(hwnd, wParam); return 0;
    case WM_COMMAND: WorkerOnCommand(hwnd, LOWORD(wParam)); return 0;
    case WM_PAINT: WorkerOnPaint(hwnd); return 0;
    case WM_DESTROY: WorkerOnDestroy(hwnd); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
