// What the files of the transfer subsystem share: the TransferRecord, the
// worker windows' common steps, and the entry points one file offers the
// others.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "base/network.h"
#include "transfer/core/transfer_wire.h"
#include "transfer/transfer.h"

struct ConnectionRecord;

enum : uint32_t {
    XFER_SENDING = 1,
    XFER_RECEIVING = 2,
};

// States, tested as bits by the picture code.
enum : uint32_t {
    XFER_NEW = 0,
    XFER_CLOSED = 1,
    XFER_CONNECTING = 2,
    XFER_WAITING = 8,
    XFER_MOVING = 32,
    XFER_ALL_READ = 64,
};

// Which file a path names and which version of it: the volume and the
// file's index on it, and when it was last written.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    FILETIME written;
};

// One file or picture transfer; a zero-filled global block that the worker
// window frees when it is destroyed.
struct TransferRecord {
    uint32_t direction;
    uint32_t id;     // network order
    uint32_t state;
    SOCKET socket;   // the data connection, INVALID_SOCKET when none
    uint32_t ticks;
    HANDLE file;     // INVALID_HANDLE_VALUE when none
    uint32_t size;
    uint32_t done;
    char path[MAX_PATH];
    uint8_t buffer[TRANSFER_PIECE];
    HWND window;
    ConnectionRecord *connection;
    uint32_t spare;
    uint8_t *picture; // a received picture collected here

    // Receiving a file: the partial file in the download directory that
    // the data goes into (removed unless the receive completes), and the
    // full path it takes once exactly the announced size has arrived.
    char partial[MAX_PATH];
    char target[MAX_PATH];
    uint32_t endShown;      // the end of a receive was told on the status line
    uint32_t replaceAgreed; // the user agreed to replace the file at target
    FileIdentity agreedFile; // ...as it was when asked: only that is replaced
    // The partial file holds the whole file and waits for its name, which
    // another program may hold for a moment: the rename is tried again.
    uint32_t whole;
    uint32_t renameTries;
    // Sending: the ticks a reply may take, and the reply gathered so far.
    uint32_t replyTicks;
    uint8_t reply[12];
    uint32_t replyHave;
    // A pass over the data stopped to let the message loop run: the
    // resume timer goes on with it, and socket notifications wait for it.
    uint32_t paused;
    DWORD lastProgress;    // when the pop-up was last told (tick count)
    uint32_t progressHeld; // a progress held back waits for its timer
};

// ---- shared steps (transfer.cpp) ---------------------------------------------

// While a receive writes its partial file, the file is recorded in the
// main settings file (in [PARTIAL_FILES], its name the key and its path
// the value): a later start removes what a receive killed in the middle
// left behind, and nothing this copy did not record.  The record goes
// before the file stops being partial (whole, kept or removed).
bool IsPartialRecorded(const char *name);
void RecordPartial(const char *path);
void ForgetPartial(const char *path);
// The last file call failed because another program holds the file (or
// it is protected): the file is still there.
bool HeldByAnother(DWORD error);

// A fresh record: no socket, no file.  None without memory.
TransferRecord *AllocTransferRecord();
// Closes the socket (abortively while connecting) and the file; state 1.
void CloseTransferRecord(TransferRecord *record);
// Closes, frees the picture block and the record, clears the global.
void ReleaseTransfer(TransferRecord **global);
// The file transfer's CloseTransfer.
void CloseTransfer();

void TransferStatus(const char *format, ...);
// A stop-icon box owned by the worker window.
void TransferBox(HWND owner, const char *format, ...);
void ShowNetActivity(WPARAM direction);

// The first connection whose peer has this IPv4 address (network order).
ConnectionRecord *ConnectionOfAddress(uint32_t address);
// The connection a window stands for: the chat window or its pane.
ConnectionRecord *ConnectionOfWindow(HWND window);

// Creates a bound TCP socket, directs its connect notification to the
// window and starts connecting to the peer's port 13223.  0 or the WinSock
// error, with *stage 1 when the socket could not be made, 2 when the
// notification could not be directed.
int StartDataConnect(TransferRecord *record, HWND window, int *stage);
// Sends exactly the record, or fails.
bool SendWhole(SOCKET socket, const void *data, int size);
// Posts the event to the window for the socket unless one already waits
// first: the next pass follows once the messages before it are handled.
void PostNextPass(HWND window, SOCKET socket, long event);

// The timer of a worker window that goes on with a paused pass.
const UINT_PTR TRANSFER_RESUME_TIMER = 0x5852;
// The one-shot timer of a worker window that shows a progress the
// pop-up's throttle held back.
const UINT_PTR TRANSFER_PROGRESS_TIMER = 0x5850;
// The timer of a receiving worker window that tries again to give a whole
// file its name.
const UINT_PTR TRANSFER_RENAME_TIMER = 0x5853;
// Cancels a pause (the notification at hand does the work).
void StopPause(HWND hwnd, TransferRecord *record);
// A worker window's timer: true when it was the resume timer of a paused
// pass (which then goes on with pass while data moves), false for the
// relayed one-second tick.
bool ResumePass(HWND hwnd, TransferRecord *record, UINT_PTR timer, void (*pass)(HWND, TransferRecord *));

// What a sending worker says: the file send and the picture send run the
// same steps in different words.
struct SendTexts {
    const char *requested;       // status: the request is out
    const char *cannotCreate;    // box (host, code, text): the data socket
    const char *accepted;        // status: a PORT on the data connection
    const char *connectBack;     // status: a connect-back took the socket
    const char *badReply;        // status
    const char *cannotSelect;    // box (host, code, text): data notifications
    const char *cannotConnect;   // box (host, code, text): read notification
    const char *cannotRequest;   // box (host, code, text): the request's send
    const char *busy;            // status (host)
    const char *cannotStart;     // status (host)
    const char *declined;        // status (name, host)
    RefusalText (*refusal)(uint32_t reason);
    const char *readError;       // box (name)
    const char *sendError;       // box (host, code, text)
    const char *sendFailed;      // box: an error notification while sending
    bool sendFailedNamesFile;    //   (name first, then host, code, text)
    const char *noResponse;      // box (host, code, text): any other error notification
    const char *peerClosed;      // status (host)
    const char *replyTimeout;    // status (host)
};

// The steps that the sending window takes at each notification.
struct SendSteps {
    void (*sendRequest)(HWND hwnd, TransferRecord *record); // connected
    void (*readReply)(HWND hwnd, TransferRecord *record);   // a reply has come
    void (*sendData)(HWND hwnd, TransferRecord *record);    // room for the next piece
};

// After a box or dialog: the window may be gone, and the transfer it drove
// (current is the global now) with it.
bool StillDriving(HWND hwnd, const TransferRecord *record, const TransferRecord *current);
void CloseAfterBox(HWND hwnd, const TransferRecord *record, TransferRecord *const *global);
const char *PeerHost(const TransferRecord *record);

// The steps of a send, by the record's global (FileTransfer or
// PictureTransfer) and its texts; name is what a refusal or a read error
// names.
// Sends the request in the stream when inBand, else starts the data
// connection to the peer's command port (the request follows its connect).
// False, after a box, when the connection cannot be started.
bool StartSendRequest(HWND hwnd, TransferRecord *record, const SendTexts &texts, bool inBand, const void *request,
                      size_t size);
void SendRequestOnConnect(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                          const void *request, int size);
void ReadSendReply(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                   const char *name);
void TakeSendConnectBack(TransferRecord *record, TransferRecord *const *global, const SendTexts &texts, SOCKET socket);
// A sending window's socket notification and tick, for the record it owns.
void SenderOnSocketEvent(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
                         const SendSteps &steps, const char *name, int error, int event);
void SenderOnTimer(HWND hwnd, TransferRecord *record, const SendTexts &texts);
// A receiving window's tick (every state counts) and its connect-back
// coming up (read and close notifications, then the PORT; a failure sends
// nothing more and the time-out ends the receive).
void ReceiverOnTimer(HWND hwnd, TransferRecord *record, const char *timeoutText);
void ReceiverOnConnected(HWND hwnd, TransferRecord *record);
// Shows the refusal on the status line and ends the send.
void ShowSendRefusal(TransferRecord *record, const SendTexts &texts, const char *name, uint32_t reason);
// Sends from the file until the socket would block, the file ends or the
// pass has had its share (then it goes on later by itself): 1 when the
// send goes on, 0 at the end of the file, -1 when the send has ended
// (after its box).
int SendPass(HWND hwnd, TransferRecord *record, TransferRecord *const *global, const SendTexts &texts,
             const char *name);

// What a pass over received data came to.
enum ReceiveStep {
    RECEIVE_WAITING,     // nothing more now (or the pass goes on later)
    RECEIVE_COMPLETE,    // exactly the announced size has arrived
    RECEIVE_CLOSED,      // the sender closed before the size was reached
    RECEIVE_FAILED,      // the connection failed
    RECEIVE_WRITE_FAILED // the file could not be written
};
// Moves what has arrived into the record's file, never taking more than
// the announced size leaves missing.  A bounded pass stops after its share
// and goes on later by itself; an unbounded one (the close) reads to the
// end.
ReceiveStep ReceivePass(HWND hwnd, TransferRecord *record, bool bounded);
// Posts the progress to the pop-up when a few tenths of a second have
// passed since it was last told, or always when forced; one held back is
// posted by the worker window's progress timer when its time comes.
void ReportProgress(TransferRecord *record, bool force);
// A worker window's timer: true when it was the progress timer (the held
// progress is posted now).
bool ShowHeldProgress(HWND hwnd, TransferRecord *record, UINT_PTR timer);

// ---- file transfer (file_transfer.cpp) ---------------------------------------------

int HandleFileRequest(HWND mainWindow, SOCKET socket, const TransferRequest &request);
void HandleInbandFileRequest(ConnectionRecord *connection, const TransferRequest &request);
// The File Request dialog.  *socket is the request's socket on the command
// port (INVALID_SOCKET in the stream): its close ends the dialog as
// declined, and *socket comes back INVALID_SOCKET (the main window closed
// it).
int AskFileRequest(HWND owner, TransferRequest *request, ConnectionRecord *connection, SOCKET *socket);
int PrepareReceiveFile(const TransferRequest *request, SOCKET socket, ConnectionRecord *connection);
extern const SendTexts FileSendTexts;
void PostTransferProgress(uint32_t *done);
INT_PTR CALLBACK FileReqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- picture transfer (picture_transfer.cpp) ----------------------------------------

HWND CreatePicsXferWindow(HWND parent, const char *className);
int HandlePictureRequest(HWND mainWindow, SOCKET socket, const TransferRequest &request);
void HandleInbandPictureRequest(ConnectionRecord *connection, const TransferRequest &request);
int PreparePicsReceive(const TransferRequest *request, SOCKET socket, ConnectionRecord *connection);
extern const SendTexts PictureSendTexts;
const char *OwnPicturePath();

// ---- progress pop-up (xfer_popup.cpp) ------------------------------------------------

HWND OpenFileXferWindow(HWND owner, int sending, const char *peer, const char *fileName, uint32_t total);
void CloseFileXferWindow();
HWND FileXferWindow();

// ---- picture viewer (picture_viewer.cpp) --------------------------------------------

// Takes over the JPEG block in every case.  1 when the viewer opened.
int DisplayJpegPicture(HWND parent, uint8_t *jpeg, uint32_t size, ConnectionRecord *connection);

// ---- received files that could run (code_folders.cpp) --------------------------------

// Whether a received file of this base name would become code the program
// runs: the download folder is one the program loads or starts code from,
// and the name is one that could run there.
bool ReceivedNameWouldRun(const char *base);
