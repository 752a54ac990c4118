// The chat window of one peer connection.
#include "chat/remote_wnd.h"

#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bars_res.h"
#include "base/base_res.h"
#include "base/core/colors.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "chat/chat_conn_res.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/core/sentence.h"
#include "chat/inband.h"
#include "chat/peer_bar.h"
#include "chat/private_chat.h"
#include "chat/text_pane.h"
#include "chat/transport.h"

namespace {

// The most one read notification takes off the socket: a peer that sends
// without pause still leaves the window time for input, painting and the
// tick between two shares.
const uint32_t kReadShare = CHAT_READ_SHARE;
// Bytes of a closing peer that are still read before the window goes, so
// its last words are shown; a peer cannot hold the window open with more.
const uint32_t kDrainOnCloseLimit = kReadShare;
// The timer that resumes paused reading (the relayed tick comes as
// WM_TIMER with the main window's timer id).
const UINT_PTR kReadResumeTimer = 0x5244;
// Send calls of one flush; each takes at least a byte, so the queue empties
// well within this.
const int kFlushCallLimit = 64;

ConnectionRecord *WindowRecord(HWND hwnd)
{
    return (ConnectionRecord *)GetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0));
}

void NetActivity(WPARAM direction)
{
    if (StatusWindow)
        SendMessageA(StatusWindow, UM_NETACTIVITY, direction, 0);
}

void SetMainButton(int id, BOOL on)
{
    if (MainToolbar)
        SendMessageA(MainToolbar, UM_TB_ENABLEBUTTON, id, on);
}

bool WaveOutExists()
{
    return waveOutGetNumDevs() > 0;
}

void FreeRecordBlocks(ConnectionRecord *record)
{
    TextRecord *t = (TextRecord *)record->text;
    FreeTextRecord(&t);
    record->text = nullptr;
    FreeGlobalMem(&record->homePage);
    FreeGlobalMem(&record->sentence);
    FreeGlobalMem(&record->sendQueue);
    FreeGlobalMem(&record);
}

void LinkRecord(ConnectionRecord *record)
{
    ConnectionRecord **tail = &ConnectionList;
    ConnectionRecord *prev = nullptr;
    while (*tail) {
        prev = *tail;
        tail = &(*tail)->next;
    }
    record->prev = prev;
    record->next = nullptr;
    *tail = record;
    ConnectionCount++;
}

void UnlinkRecord(ConnectionRecord *record)
{
    if (record->prev)
        record->prev->next = record->next;
    else if (ConnectionList == record)
        ConnectionList = record->next;
    if (record->next)
        record->next->prev = record->prev;
    record->next = record->prev = nullptr;
    if (ConnectionCount)
        ConnectionCount--;
}

// ---- time-outs ----------------------------------------------------------------

uint32_t ConnectLimit()
{
    return (uint32_t)(ConnectTimeout > 0 ? ConnectTimeout : kDefaultConnectTimeout);
}

void TimeOut(HWND hwnd, ConnectionRecord *record, UINT textId)
{
    ConnectionStatus(LoadResString(textId), record->host);
    CloseConnection(hwnd, record);
}

void OnSocketError(HWND hwnd, ConnectionRecord *record, int error);

// ---- reading --------------------------------------------------------------------

// Parses what waits in the connection's inbox: text goes to the pane in
// runs, each record to its handler once the text before it is shown.
// Stops when the connection is gone (false) or no longer takes part in the
// stream, such as while an error box is up.  Every byte is taken out of the
// inbox before it is parsed, so a handler's modal loop that reads on
// continues right behind it; a run in hand is always drawn before a handler
// runs, and drawing (the grid, the pane, the speech feed) runs no message
// loop, so nothing can be read in between.
bool ParseInbox(HWND hwnd, ConnectionRecord *record)
{
    uint8_t run[CHAT_INBOX_SIZE];
    uint32_t runLength = 0;
    while (record->inboxStart < record->inboxEnd && (record->state & CONN_CONNECTED)) {
        uint8_t byte = record->inbox[record->inboxStart++];
        record->seconds = 0;
        record->state &= ~CONN_QUERY_OUT;
        if (record->state & CONN_ANSWERING)
            continue;
        StreamEvent ev = FeedChatByte(&record->stream, byte);
        if (ev.kind == STREAM_TEXT) {
            run[runLength++] = ev.byte;
            if (runLength < sizeof(run))
                continue;
            RemoteOnText(hwnd, run, runLength, FeedSpeechSentence);
            runLength = 0;
            if (!IsConnectionOf(record, hwnd))
                return false;
            continue;
        }
        // Escapes, reserved keys and skipped records show nothing.
        if (ev.kind != STREAM_RECORD && ev.kind != STREAM_ERROR)
            continue;
        if (runLength) {
            RemoteOnText(hwnd, run, runLength, FeedSpeechSentence);
            runLength = 0;
            if (!IsConnectionOf(record, hwnd))
                return false;
        }
        if (ev.kind == STREAM_RECORD) {
            if (!DispatchInbandRecord(hwnd, record, ev.record, ev.length))
                return false;
        } else {
            InbandLengthOutOfStep(hwnd, record, ev.length);
        }
        if (!IsConnectionOf(record, hwnd))
            return false;
    }
    if (runLength)
        RemoteOnText(hwnd, run, runLength, FeedSpeechSentence);
    return IsConnectionOf(record, hwnd);
}

// Reading waits between two shares.  The next share follows at once, by a
// message posted behind whatever is queued already, only while nothing
// else of the thread is due: posted messages are taken before input,
// paints and timers, and the system makes a timer's message only when no
// posted message waits, so a peer that always left a share waiting would
// otherwise hold back every timer of the program (the main window's tick
// and all it counts down) and every paint of the other windows.  With
// input waiting or a timer due, reading waits for the resume timer, whose
// message comes after them and after the painting.  This window's own
// pane is painted once a frame of the display has passed, so a long burst
// is shown at the display's pace rather than after every share; whatever
// still waits to be painted then belongs to other windows, and reading
// lets it through too.
void PauseReading(HWND hwnd, ConnectionRecord *record)
{
    const UINT due = QS_INPUT | QS_TIMER;
    UINT waiting = HIWORD(GetQueueStatus(due | QS_PAINT));
    if (!(waiting & due) && GetTickCount() - record->burstPaintTick >= kDisplayFrameMs) {
        if (waiting & QS_PAINT) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            RedrawWindow(top ? top : hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            waiting = HIWORD(GetQueueStatus(due | QS_PAINT));
        }
        record->burstPaintTick = GetTickCount();
    } else {
        // Within a frame a paint may wait, this pane's among them.
        waiting &= ~QS_PAINT;
    }
    if (!waiting && PostMessageA(hwnd, WM_TIMER, kReadResumeTimer, 0)) {
        record->readPaused = READ_PAUSED_POSTED;
        return;
    }
    if (SetTimer(hwnd, kReadResumeTimer, USER_TIMER_MINIMUM, nullptr))
        record->readPaused = READ_PAUSED_TIMER;
    else
        PostMessageA(hwnd, UM_SOCKETEVENT, (WPARAM)record->socket, FD_READ);
}

// Takes the peer's bytes off the socket in blocks and parses them, until
// the socket would block or `share` bytes were read; with more waiting,
// reading pauses.  False when the connection is gone.
bool ReadStream(HWND hwnd, ConnectionRecord *record, uint32_t share, bool pause)
{
    NetActivity(2);
    for (uint32_t taken = 0;;) {
        if (!ParseInbox(hwnd, record))
            return false;
        if (!(record->state & CONN_CONNECTED) || record->inboxStart < record->inboxEnd)
            return true;
        if (taken >= share) {
            if (pause)
                PauseReading(hwnd, record);
            return true;
        }
        uint32_t want = share - taken < CHAT_INBOX_SIZE ? share - taken : CHAT_INBOX_SIZE;
        int n = recv(record->socket, (char *)record->inbox, (int)want, 0);
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                return true;
            // A reset surfaces here as often as in the close notification:
            // it gets the reset's status line there, not a box here.
            if (error == WSAECONNRESET)
                OnSocketError(hwnd, record, error);
            else
                ReportConnectionError(record, LoadResString(IDS_CANNOT_RECEIVE), record->host, error,
                                      WinsockErrorText(error));
            return false;
        }
        if (n <= 0)
            return true;
        record->inboxStart = 0;
        record->inboxEnd = (uint32_t)n;
        taken += (uint32_t)n;
    }
}

void ResumeReading(HWND hwnd)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!record || record->readPaused != READ_PAUSED_POSTED)
        KillTimer(hwnd, kReadResumeTimer);
    if (!record || !record->readPaused)
        return;
    // The timer's message came after the painting.
    if (record->readPaused == READ_PAUSED_TIMER)
        record->burstPaintTick = GetTickCount();
    record->readPaused = 0;
    if (record->state & CONN_CONNECTED)
        ReadStream(hwnd, record, kReadShare, true);
}

void ShowRefusal(ConnectionRecord *record, uint32_t reason)
{
    switch (reason) {
    case NACK_WRONG_USER:
        ConnectionStatus(LoadResString(IDS_NACK_NO_USER), record->host);
        break;
    case NACK_NO_ROOM:
        ConnectionStatus(LoadResString(IDS_NACK_NO_ROOM), record->host);
        break;
    case NACK_GROUP_TOO_BIG:
        ConnectionStatus(LoadResString(IDS_NACK_GROUP), record->host);
        break;
    case NACK_CHAT_SETUP_FAILED:
        ConnectionStatus(LoadResString(IDS_NACK_UNABLE), record->host);
        break;
    default:
        ConnectionStatus(LoadResString(IDS_NACK_NO_ANSWER), record->user, record->host);
        break;
    }
}

void AcceptReply(HWND hwnd, ConnectionRecord *record)
{
    ConnectionStatus(LoadResString(IDS_CHAT_ACCEPTED), record->user, record->host);
    record->state = CONN_CONNECTED;
    record->seconds = 0;
    if (WSAAsyncSelect(record->socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        ReportConnectionError(record, LoadResString(IDS_CANNOT_INITIATE), record->host, error,
                              WinsockErrorText(error));
        return;
    }
    if (ListIntroCount)
        SendConnectionList(record, ListIntroCount);
    // What was queued before acceptance goes out now.
    if (IsConnectionOf(record, hwnd))
        PostSendKick(hwnd, record->socket);
}

// The callee's PORT or NACK, read by its own length so that the stream
// bytes queued behind a PORT stay on the socket for the chat stream.
void ReadTalkReply(HWND hwnd, ConnectionRecord *record)
{
    NetActivity(2);
    if (record->replyBytes >= sizeof(record->reply))
        record->replyBytes = 0;
    size_t want = ReplyLength(record->reply, record->replyBytes) - record->replyBytes;
    int n = recv(record->socket, (char *)record->reply + record->replyBytes, (int)want, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        return;
    if (n <= 0) {
        // The reply time-out closes it.
        record->replyBytes = 0;
        ConnectionStatus("%s", LoadResString(IDS_BAD_TALK_REPLY));
        return;
    }
    record->replyBytes += (uint32_t)n;
    if (record->replyBytes < ReplyLength(record->reply, record->replyBytes))
        return;
    uint32_t length = record->replyBytes;
    record->replyBytes = 0;
    uint32_t reason = 0;
    switch (EvaluateTalkReply(record->reply, length, record->id, &reason)) {
    case TALK_REPLY_BAD:
        ConnectionStatus("%s", LoadResString(IDS_BAD_TALK_REPLY));
        return;
    case TALK_REPLY_REFUSED:
        ShowRefusal(record, reason);
        CloseConnection(hwnd, record);
        return;
    case TALK_REPLY_ACCEPTED:
        AcceptReply(hwnd, record);
        return;
    }
}

// ---- socket notifications ------------------------------------------------------

void OnConnected(HWND hwnd, ConnectionRecord *record)
{
    if (!(record->state & (CONN_CONNECTING_TALK | CONN_CONNECTING_AUTO)))
        return;
    if (WSAAsyncSelect(record->socket, hwnd, UM_SOCKETEVENT, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        ReportConnectionError(record, LoadResString(IDS_CANNOT_INITIATE), record->host, error,
                              WinsockErrorText(error));
        return;
    }
    bool talk = (record->state & CONN_CONNECTING_TALK) != 0;
    int error = SendTalkRequest(record, talk ? 0 : 1);
    if (error == WSAECONNRESET) {
        // A callee that resets the call before our request is out is most
        // often a copy whose own call to us crossed ours and is about to
        // open the chat: a box would say the call failed beside that chat.
        // Like every reset of a call, it ends on the status line.
        ConnectionStatus(LoadResString(IDS_CANNOT_SEND_TALK), record->host, error, WinsockErrorText(error));
        CloseConnection(hwnd, record);
        return;
    }
    if (error) {
        ReportConnectionError(record, LoadResString(IDS_CANNOT_SEND_TALK), record->host, error,
                              WinsockErrorText(error));
        return;
    }
    record->seconds = 0;
    record->state = talk ? CONN_TALK_SENT : CONN_AUTO_SENT;
}

void OnPeerClosed(HWND hwnd, ConnectionRecord *record)
{
    // What the peer sent before it hung up is still shown.
    // A refusal and the close behind it may come in one notification's
    // time: the reply is read first, so the refusal's reason is shown.
    for (int left = 2; left > 0 && (record->state & (CONN_TALK_SENT | CONN_AUTO_SENT)); left--) {
        u_long waiting = 0;
        if (ioctlsocket(record->socket, FIONREAD, &waiting) == SOCKET_ERROR || waiting == 0)
            break;
        ReadTalkReply(hwnd, record);
        if (!IsConnectionOf(record, hwnd))
            return;
    }
    if ((record->state & CONN_CONNECTED) && !ReadStream(hwnd, record, kDrainOnCloseLimit, false))
        return;
    if (!IsConnectionOf(record, hwnd))
        return;
    ConnectionStatus(LoadResString(IDS_REMOTE_CLOSED_CHAT), record->host);
    CloseConnection(hwnd, record);
}

void OnSocketError(HWND hwnd, ConnectionRecord *record, int error)
{
    switch (error) {
    case WSAECONNREFUSED:
        ConnectionStatus(LoadResString(IDS_NOT_RUNNING), record->host);
        CloseConnection(hwnd, record);
        return;
    case WSAECONNRESET:
        ConnectionStatus(LoadResString(IDS_CANNOT_TALK), record->host, error, WinsockErrorText(error));
        if (!(record->state & CONN_REPORTING))
            CloseConnection(hwnd, record);
        return;
    default:
        ReportConnectionError(record, LoadResString(IDS_CANNOT_TALK), record->host, error, WinsockErrorText(error));
        return;
    }
}

} // namespace

// ---- construction and destruction ------------------------------------------------

BOOL RemoteOnCreate(HWND hwnd, const CREATESTRUCTA *create)
{
    (void)create;
    ConnectionRecord *record = (ConnectionRecord *)AllocGlobalMem(sizeof(ConnectionRecord));
    if (!record) {
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONSTOP, "%s", LoadResString(IDS_NO_CONNECTION_MEMORY));
        return FALSE;
    }
    record->socket = INVALID_SOCKET;
    record->text = AllocTextRecord(RemoteBufferSize, START_TEXT_COLOR);
    if (!record->text) {
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONSTOP, "%s", LoadResString(IDS_WINDOW_TOO_LARGE));
        FreeRecordBlocks(record);
        return FALSE;
    }
    record->sendQueue = (char *)AllocGlobalMem(SEND_QUEUE_CAPACITY);
    if (!record->sendQueue) {
        ReportMessage(MainWindow, REPORT_BOX, MB_ICONSTOP, "%s", LoadResString(IDS_KEYBOARD_BUFFER));
        FreeRecordBlocks(record);
        return FALSE;
    }
    record->sendCapacity = SEND_QUEUE_CAPACITY;
    record->sendUsed = 0;
    // Without it nothing is spoken, which is no reason to refuse a chat.
    record->sentence = (char *)AllocGlobalMem(SENTENCE_BUFFER_SIZE);
    record->sentenceLength = 0;
    record->speak = 0;
    ResetChatStream(&record->stream);

    LinkRecord(record);
    record->window = hwnd;
    record->flags = 0;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), (LONG_PTR)record);

    record->bar = CreateRemoteToolbar(hwnd, record);
    record->pane = CreatePeerPane(hwnd, record);
    if (!record->pane) {
        if (record->bar)
            DestroyWindow(record->bar);
        UnlinkRecord(record);
        SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
        FreeRecordBlocks(record);
        return FALSE;
    }
    if (HearAll) {
        record->speak = 1;
        if (record->bar)
            SendMessageA(record->bar, UM_TB_CHECKBUTTON, IDM_HEAR_ALL, 1);
    }

    bool wave = WaveOutExists();
    if (ConnectionCount >= MaxConnections)
        SetMainButton(IDM_CONNECT, FALSE);
    if (ConnectionCount == 1) {
        SetMainButton(IDM_DISCONNECT, TRUE);
        SetMainButton(IDM_SEND, TRUE);
        SetMainButton(IDM_LAUNCH_CRUISE, TRUE);
        if (wave)
            SetMainButton(IDM_VOICE_CHAT, TRUE);
    }
    // The file and voice buttons of every bar follow what runs now.
    TellConnectionEvent(CONNECTION_CREATED, record);
    return TRUE;
}

void RemoteOnDestroy(HWND hwnd)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!record)
        return;
    SetWindowLongPtrA(hwnd, WND_LONG_OFFSET(0), 0);
    if (record->bar)
        DestroyWindow(record->bar);
    record->bar = nullptr;
    // A window destroyed with its parent never passed through the drop.
    HardCloseSocketVar(&record->socket);
    // Nothing may keep the record past this: the whiteboard's slots, a
    // voice call or a transfer bound to the connection.
    TellConnectionEvent(CONNECTION_DESTROYED, record);
    if (PrivateChatPeer == record) {
        PrivateChatPeer = nullptr;
        PrivateChatState = 1;
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c != record && c->bar)
                SendMessageA(c->bar, UM_TB_ENABLEBUTTON, IDM_PRIVATE_CHAT, 1);
    }
    UnlinkRecord(record);
    FreeRecordBlocks(record);

    SetMainButton(IDM_CONNECT, TRUE);
    if (ConnectionCount == 0) {
        SetMainButton(IDM_DISCONNECT, FALSE);
        SetMainButton(IDM_SEND, FALSE);
        SetMainButton(IDM_LAUNCH_CRUISE, FALSE);
        SetMainButton(IDM_VOICE_CHAT, FALSE);
    }
}

void RemoteOnSize(HWND hwnd, int width, int height)
{
    if ((MainWindow && IsIconic(MainWindow)) || width <= 0 || height <= 0)
        return;
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!record)
        return;
    int barHeight = 0;
    RECT r;
    if (record->bar && GetWindowRect(record->bar, &r)) {
        barHeight = r.bottom - r.top;
        MoveWindow(record->bar, 0, 0, width, barHeight, TRUE);
    }
    if (record->pane)
        MoveWindow(record->pane, 0, barHeight, width, height > barHeight ? height - barHeight : 0, TRUE);
}

// The bar and the pane cover the window and draw themselves.  Only this
// window's own update region is validated: a validation that reached the
// children would drop their pending paints.
void RemoteOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

void RemoteOnCommand(HWND hwnd, int id)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!record)
        return;
    switch (id) {
    case IDM_DISCONNECT:
        ConnectionStatus("%s", LoadResString(IDS_CHAT_CLOSED));
        CloseConnection(hwnd, record);
        break;
    case IDM_PRIVATE_CHAT:
        TogglePrivateChat(MainWindow, record);
        break;
    case TBCMD_PEER_CONFERENCE:
        SendConferenceRequest(record);
        break;
    case IDM_HEAR_ALL:
        TogglePeerBarCheck(record, IDM_HEAR_ALL, &record->speak);
        break;
    default:
        // The file, voice, home page, picture, profile and sound buttons
        // belong to their subsystems.
        RunPeerCommand(hwnd, record, id);
        break;
    }
}

void RemoteOnTimer(HWND hwnd)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!record)
        return;
    if (record->state & (CONN_CONNECTING_TALK | CONN_CONNECTING_AUTO)) {
        if (TickCountUp(&record->seconds, ConnectLimit()))
            TimeOut(hwnd, record, IDS_CONNECT_TIMEOUT);
    } else if (record->state & (CONN_TALK_SENT | CONN_AUTO_SENT)) {
        if (TickCountUp(&record->seconds, CHAT_REPLY_TICKS))
            TimeOut(hwnd, record, IDS_REPLY_TIMEOUT);
    } else if (record->state & CONN_CONNECTED) {
        if (!TickCountUp(&record->seconds, CHAT_KEEPALIVE_TICKS))
            return;
        if (record->state & CONN_QUERY_OUT) {
            TimeOut(hwnd, record, IDS_REPLY_TIMEOUT);
            return;
        }
        SendKeepAliveQuery(hwnd, record->socket, (uint8_t *)record->sendQueue, &record->sendUsed,
                           record->sendCapacity, 1);
        record->state |= CONN_QUERY_OUT;
        record->seconds = 0;
    }
}

void RemoteOnSocket(HWND hwnd, SOCKET socket, int error, int event)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    // A closed handle's value is reused at once: a late notification for
    // it must not touch whatever holds that value now.
    if (!record || socket == INVALID_SOCKET || socket != record->socket)
        return;
    if (error) {
        OnSocketError(hwnd, record, error);
        return;
    }
    switch (event) {
    case FD_READ:
        if (record->state & (CONN_TALK_SENT | CONN_AUTO_SENT))
            ReadTalkReply(hwnd, record);
        else if ((record->state & CONN_CONNECTED) && !record->readPaused) {
            record->burstPaintTick = GetTickCount();
            ReadStream(hwnd, record, kReadShare, true);
        }
        break;
    case FD_WRITE:
        FlushSendBuffer(hwnd);
        break;
    case FD_CONNECT:
        OnConnected(hwnd, record);
        break;
    case FD_CLOSE:
        OnPeerClosed(hwnd, record);
        break;
    default:
        break;
    }
}

namespace {

// How a run of send calls over a queue ended.
enum QueueSendResult { QUEUE_SENT, QUEUE_WOULD_BLOCK, QUEUE_LEFT_OVER, QUEUE_FAILED };

// Sends what the queue holds, until it is empty or the socket would block.
// WinSock posts the next write notification only after a send has failed
// with would-block: a short send that stopped here would leave the rest
// waiting for a notification that never comes, so the loop goes on.
QueueSendResult SendQueuedBytes(ConnectionRecord *record, int *error)
{
    for (int calls = 0; record->sendUsed > 0; calls++) {
        if (calls == kFlushCallLimit)
            return QUEUE_LEFT_OVER;
        int n = send(record->socket, record->sendQueue, (int)record->sendUsed, 0);
        if (n == SOCKET_ERROR) {
            *error = WSAGetLastError();
            return *error == WSAEWOULDBLOCK ? QUEUE_WOULD_BLOCK : QUEUE_FAILED;
        }
        DropSentBytes((uint8_t *)record->sendQueue, &record->sendUsed, (uint32_t)n);
    }
    return QUEUE_SENT;
}

// Connected, not reporting an error, and bytes queued.
bool MaySendQueue(ConnectionRecord *record)
{
    if (!record || !(record->state & CONN_CONNECTED) || (record->state & CONN_REPORTING) || !record->sendQueue)
        return false;
    if (record->sendUsed > record->sendCapacity)
        record->sendUsed = record->sendCapacity;
    return record->sendUsed > 0;
}

} // namespace

void FlushSendBuffer(HWND hwnd)
{
    ConnectionRecord *record = WindowRecord(hwnd);
    if (!MaySendQueue(record))
        return;
    NetActivity(1);
    int error = 0;
    switch (SendQueuedBytes(record, &error)) {
    case QUEUE_FAILED:
        ReportConnectionError(record, LoadResString(IDS_CANNOT_SEND_DATA), record->host, error,
                              WinsockErrorText(error));
        return;
    case QUEUE_LEFT_OVER:
        PostSendKick(hwnd, record->socket);
        return;
    default:
        return;
    }
}

bool SendQueueNow(ConnectionRecord *record)
{
    if (!MaySendQueue(record))
        return false;
    int error = 0;
    QueueSendResult result = SendQueuedBytes(record, &error);
    // A failure is reported by the write notification, from the message
    // loop, never from inside the caller.
    if (result == QUEUE_FAILED || result == QUEUE_LEFT_OVER)
        PostSendKick(record->window, record->socket);
    return true;
}

void ShowSendActivity()
{
    NetActivity(1);
}

LRESULT CALLBACK RemoteWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return RemoteOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_DESTROY:
        RemoteOnDestroy(hwnd);
        return 0;
    case WM_SIZE:
        RemoteOnSize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        RemoteOnPaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CHAR:
        RemoteOnChar(hwnd, (uint8_t)wParam, LOWORD(lParam), FeedSpeechSentence);
        return 0;
    case WM_COMMAND:
        RemoteOnCommand(hwnd, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kReadResumeTimer)
            ResumeReading(hwnd);
        else
            RemoteOnTimer(hwnd);
        return 0;
    case UM_SOCKETEVENT:
        RemoteOnSocket(hwnd, (SOCKET)wParam, WSAGETSELECTERROR(lParam), WSAGETSELECTEVENT(lParam));
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
