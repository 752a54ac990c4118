// The conference window "MirvakConference": its record, children and
// layout, the command buttons and the input line, the relayed tick with
// the connection time-outs, the socket notifications of its connections
// and the conference log.
#include <winsock2.h>
#include <windows.h>
#include <commdlg.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include "base/core/colors.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/user.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "chat/inband.h"
#include "chat/typing.h"
#include "conference/conference_list.h"
#include "conference/conference_record.h"
#include "conference/conference_res.h"
#include "conference/conference_ui.h"
#include "conference/core/conf_rules.h"
#include "conference/core/conf_wire.h"
#include "media/macros.h"

namespace {

enum : int {
    kTopArea = 100,
    kInputLimit = 1024,
    kReplyTicks = 45,
    kKeepAliveTicks = 150,
    kMinButtonTextHeight = 12,
};

// The timer that resumes paused reads (the relayed tick comes as WM_TIMER
// with the main window's timer id).
const UINT_PTR kReadResumeTimer = 0x5244;
// The paused reads one resume takes up, each within its share of relay
// work (ConfHostReadSize).
const int kReadsPerResume = 4;

uint8_t LocalColour()
{
    return LocalTextRecord ? LocalTextRecord->colour : 0;
}

HWND MakeButton(HWND parent, const char *text)
{
    return CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, parent, nullptr,
                           AppInstance, nullptr);
}

HWND MakePane(HWND parent, const char *className, const char *caption, int id, ConferenceRecord *record)
{
    return CreateWindowExA(0, className, caption, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_BORDER | WS_VSCROLL, 0,
                           0, 0, 0, parent, (HMENU)(INT_PTR)id, AppInstance, record);
}

// The face that the button's device context reports, at the smallest size
// Windows maps it to.
HFONT CreateConfButtonFont(HWND button)
{
    char face[32] = "";
    HDC dc = GetDC(button);
    if (dc) {
        GetTextFaceA(dc, sizeof(face), face);
        ReleaseDC(button, dc);
    }
    if (!face[0])
        lstrcpyA(face, "System");
    LOGFONTA lf = {};
    lf.lfHeight = 4;
    CopyText(lf.lfFaceName, sizeof(lf.lfFaceName), face);
    HFONT font = CreateFontIndirectA(&lf);
    // A raster face snaps the tiny request to its smallest size; a scalable
    // one would honour it and leave the buttons unreadable, so it is asked
    // again at the smallest size that reads.
    dc = GetDC(button);
    if (font && dc) {
        TEXTMETRICA tm = {};
        HGDIOBJ old = SelectObject(dc, font);
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        if (tm.tmHeight < kMinButtonTextHeight) {
            DeleteObject(font);
            lf.lfHeight = kMinButtonTextHeight;
            font = CreateFontIndirectA(&lf);
        }
    }
    if (dc)
        ReleaseDC(button, dc);
    return font;
}

// The text of the input line in a 1024-byte block, or none.
char *TakeInputText(HWND input)
{
    char *block = (char *)AllocGlobalMem(kInputLimit);
    if (block)
        GetWindowTextA(input, block, kInputLimit);
    return block;
}

void SetWindowTitle(HWND window, const char *handle, const char *user, const char *host)
{
    char name[200];
    ConfSpeakerName(name, sizeof(name), handle, user, host);
    char title[260];
    wsprintfA(title, "%s - %.199s", LoadResString(IDS_CONF_TITLE), name);
    SetWindowTextA(window, title);
}

// ---- the input line ---------------------------------------------------------------

LRESULT CALLBACK ConfInputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ConferenceRecord *record = ConferenceRecordOf(GetParent(hwnd));
    WNDPROC own = record ? record->inputProc : nullptr;
    if (msg == WM_KEYDOWN && wParam >= VK_F1 && wParam <= VK_F12) {
        PlayMacro(hwnd, (int)(wParam - VK_F1), 0);
        return 0;
    }
    if (msg == WM_SYSKEYDOWN && wParam == VK_F10 && !(lParam & (1 << 29))) {
        PlayMacro(hwnd, 9, 0);
        return 0;
    }
    // Other keys go on to the edit control so the caret keys and Delete
    // work as users expect.
    return own ? CallWindowProcA(own, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- creation and teardown ------------------------------------------------------------

BOOL ConfOnCreate(HWND hwnd, const CREATESTRUCTA *cs)
{
    const PeerAddress *address = nullptr;
    uint16_t mode = ConfCreateMode(cs->lpCreateParams, &address);
    ConferenceRecord *record = (ConferenceRecord *)AllocGlobalMem(sizeof(ConferenceRecord));
    if (!record) {
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, "%s", LoadResString(IDS_CONF_NO_MEMORY));
        return FALSE;
    }
    SetWindowLongPtrA(hwnd, 0, (LONG_PTR)record);
    record->window = hwnd;
    record->mode = mode;
    record->maxConnections = CONF_MAX_CONNECTIONS;
    bool hosting = ConfIsHosting(mode);
    bool unmoderatedHost = (mode & CONF_HOST_UNMODERATED) != 0;

    record->input = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                                       ES_AUTOVSCROLL | ES_WANTRETURN,
                                    0, 0, 0, 0, hwnd, nullptr, AppInstance, nullptr);
    record->controllerButton = CreateConfControllerButton(hwnd);
    record->sendButton = MakeButton(hwnd, "Send");
    record->clearButton = MakeButton(hwnd, "Clear");
    record->closeButton = MakeButton(hwnd, "Close");
    record->eraseButton = MakeButton(hwnd, "Erase");
    if (hosting) {
        record->hangupButton = MakeButton(hwnd, "Hangup");
        record->visitorsButton = MakeButton(hwnd, "Visitors");
    }
    if (mode & CONF_HOST_MODERATED)
        record->displayButton = MakeButton(hwnd, "Begin Display");
    if (!unmoderatedHost)
        record->moderatorPane = MakePane(hwnd, "MirvakConfMod", LoadResString(IDS_CONF_MODERATOR),
                                         ID_CONF_MODERATOR_PANE, record);
    record->loggingButton = MakeButton(hwnd, "Logging On");
    record->hearButton = MakeButton(hwnd, "Hear All");
    record->visitorsPane =
        MakePane(hwnd, "MirvakConfAud", LoadResString(IDS_CONF_VISITORS), ID_CONF_VISITORS_PANE, record);
    record->statusBar = CreateWindowExA(0, "MirvakStatus", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                        (HMENU)(INT_PTR)ID_CONF_STATUS_BAR, AppInstance, nullptr);
    if (record->input) {
        record->inputProc = (WNDPROC)SetWindowLongPtrA(record->input, GWLP_WNDPROC, (LONG_PTR)ConfInputProc);
        SendMessageA(record->input, EM_LIMITTEXT, kInputLimit, 0);
    }
    if (record->sendButton) {
        record->buttonFont = CreateConfButtonFont(record->sendButton);
        HWND buttons[] = {record->sendButton,    record->clearButton,   record->closeButton,
                          record->eraseButton,   record->hangupButton,  record->visitorsButton,
                          record->displayButton, record->loggingButton, record->hearButton};
        for (HWND b : buttons)
            if (b && record->buttonFont)
                SendMessageA(b, WM_SETFONT, (WPARAM)record->buttonFont, FALSE);
    }

    AppendToConfList(&ConferenceList, record);

    if (!record->input || !record->controllerButton || !record->sendButton || !record->clearButton ||
        !record->visitorsPane || (!record->moderatorPane && !unmoderatedHost)) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    if (address)
        SetWindowTitle(hwnd, address->handle, address->user, address->host);
    if (hosting) {
        if (address) {
            CopyText(record->confUser, sizeof(record->confUser), address->user);
            CopyText(record->confHost, sizeof(record->confHost), address->host);
            CopyText(record->confHandle, sizeof(record->confHandle), address->handle);
        }
        LoadConfIdentitySettings(record);
        AnnounceConferenceToPeers();
    } else if (address) {
        // The caller's address may live on its stack: the window keeps a
        // copy of its own until the join has started.
        PeerAddress *copy = (PeerAddress *)AllocGlobalMem(sizeof(PeerAddress));
        if (copy) {
            std::memcpy(copy, address, sizeof(PeerAddress));
            copy->host[sizeof(copy->host) - 1] = '\0';
            copy->user[sizeof(copy->user) - 1] = '\0';
            if (!PostMessageA(hwnd, UM_STARTCONFERENCE, 0, (LPARAM)copy))
                FreeGlobalMem(&copy);
        }
    }
    record->backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    return TRUE;
}

void ConfOnDestroy(HWND hwnd)
{
    // Typed lines still on their way to be sent carry their blocks.
    FreePostedBlocks(hwnd, UM_CONFSENDLINE);
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    CloseConfLog(hwnd);
    while (record->members)
        RemoveConfMember(hwnd, record->members, 0);
    for (int left = 1000; record->connections && left > 0; left--) {
        ConfConnectionRecord *c = record->connections;
        // Teardown closes even a connection whose error is being reported.
        c->state &= ~CONF_STATE_REPORTING;
        RemoveConfConnection(hwnd, c);
    }
    while (record->persons) {
        ConfPersonEntry *p = record->persons;
        record->persons = p->next;
        FreeGlobalMem(&p);
    }
    for (PendingDialog *d = record->joinDialogs; d; d = d->next)
        if (d->dialog)
            EndDialog(d->dialog, 0);
    if (record->inputProc && record->input)
        SetWindowLongPtrA(record->input, GWLP_WNDPROC, (LONG_PTR)record->inputProc);
    HWND children[] = {record->input,         record->controllerButton, record->sendButton,    record->clearButton,
                       record->closeButton,   record->eraseButton,      record->hangupButton,  record->visitorsButton,
                       record->displayButton, record->loggingButton,    record->hearButton,    record->moderatorPane,
                       record->visitorsPane,  record->statusBar};
    for (HWND child : children)
        if (child && IsWindow(child))
            DestroyWindow(child);
    if (record->buttonFont)
        DeleteObject(record->buttonFont);
    if (record->backgroundBrush)
        DeleteObject(record->backgroundBrush);
    if (DisplayConference == record)
        DisplayConference = nullptr;
    UnlinkFromConfList(&ConferenceList, record);
    if (!ConferenceList)
        DestroyConfController();
    SetWindowLongPtrA(hwnd, 0, 0);
    FreeGlobalMem(&record);
    if (MainWindow && IsWindow(MainWindow))
        SetFocus(MainWindow);
    AnnounceConferenceToPeers();
}

// ---- layout -----------------------------------------------------------------------

void Place(HWND child, int x, int y, int w, int h)
{
    if (child)
        MoveWindow(child, x, y, w < 0 ? 0 : w, h < 0 ? 0 : h, TRUE);
}

void ConfOnSize(HWND hwnd, int w, int h)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    int sh = 0;
    if (record->statusBar) {
        RECT r;
        GetClientRect(record->statusBar, &r);
        sh = r.bottom - r.top;
    }
    Place(record->input, 5, 5, w - 165, 65);
    Place(record->controllerButton, w - 100, 0, 100, 100);
    Place(record->sendButton, w - 155, 4, 50, 20);
    Place(record->clearButton, w - 155, 28, 50, 20);
    Place(record->closeButton, w - 155, 52, 50, 20);
    Place(record->eraseButton, w - 155, 76, 50, 20);
    Place(record->loggingButton, w - 305, 74, 80, 22);
    Place(record->hearButton, w - 370, 74, 60, 22);
    Place(record->hangupButton, w - 220, 74, 60, 22);
    Place(record->visitorsButton, w - 435, 74, 60, 22);
    Place(record->displayButton, 5, 74, 110, 22);
    Place(record->statusBar, 0, h - sh, w, sh);
    int a = h - sh - kTopArea;
    if (record->moderatorPane && IsWindow(record->moderatorPane)) {
        Place(record->moderatorPane, 0, kTopArea, w, a / 3);
        Place(record->visitorsPane, 0, kTopArea + a / 3, w, a - a / 3);
    } else {
        Place(record->visitorsPane, 0, kTopArea, w, a);
    }
}

void ConfOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    r.bottom = kTopArea;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(hwnd, &ps);
}

// ---- commands ------------------------------------------------------------------------

void ConfOnSend(HWND hwnd, ConferenceRecord *record)
{
    char *block = TakeInputText(record->input);
    if (block && block[0]) {
        if (!PostMessageA(hwnd, UM_CONFSENDLINE, 0, (LPARAM)block))
            FreeGlobalMem(&block);
    } else if (block) {
        FreeGlobalMem(&block);
    }
    SetWindowTextA(record->input, "");
}

// An edit change: a line break in the text sends what stands before it.
void ConfOnInputUpdate(HWND hwnd, ConferenceRecord *record)
{
    char *block = TakeInputText(record->input);
    if (!block)
        return;
    bool found = false;
    size_t n = ConfFirstLine(block, &found);
    if (!found) {
        FreeGlobalMem(&block);
        return;
    }
    block[n] = '\0';
    SetWindowTextA(record->input, "");
    if (n == 0 || !PostMessageA(hwnd, UM_CONFSENDLINE, 0, (LPARAM)block))
        FreeGlobalMem(&block);
}

void ConfOnErase(ConferenceRecord *record)
{
    if (record->moderatorPane && IsWindow(record->moderatorPane))
        EraseConfPane(record->moderatorPane, &record->moderatorText);
    EraseConfPane(record->visitorsPane, &record->visitorsText);
    InvalidateRect(record->window, nullptr, TRUE);
}

void ConfOnHangup(HWND hwnd, ConferenceRecord *record)
{
    ConfPersonEntry *entry = SelectedConfPerson();
    if (!entry || !ConfControllerShows(hwnd))
        return;
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c == entry->record) {
            RemoveConfConnection(hwnd, c);
            return;
        }
}

void ConfOnDisplayButton(HWND hwnd, ConferenceRecord *record)
{
    if (DisplayConference && DisplayConference != record) {
        ReportMessage(hwnd, REPORT_BOX, MB_ICONHAND, "%s", LoadResString(IDS_CONF_DISPLAY_ELSEWHERE));
        return;
    }
    if (record->displayOn)
        ConfEndDisplay(hwnd, 1);
    else
        ConfBeginDisplay(hwnd, 1, 0);
}

void ConfOnLogging(HWND hwnd, ConferenceRecord *record)
{
    if (record->logFile) {
        CloseConfLog(hwnd);
        SetWindowTextA(record->loggingButton, "Logging On");
    } else if (OpenConfLog(hwnd)) {
        // The caution box and the file box ran their own loops.
        if ((record = ConferenceRecordOf(hwnd)) != nullptr)
            SetWindowTextA(record->loggingButton, "Logging Off");
    }
}

void ConfOnHear(ConferenceRecord *record)
{
    record->hearAll = !record->hearAll;
    for (ConfPersonEntry *p = record->persons; p; p = p->next) {
        if (record->hearAll)
            p->flags |= PERSON_HEAR;
        else
            p->flags &= ~PERSON_HEAR;
    }
    SetWindowTextA(record->hearButton, record->hearAll ? "Hear Off" : "Hear All");
    NotifyConfPersons(record);
}

void ConfOnCommand(HWND hwnd, HWND control, int notification)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record || !control)
        return;
    if (control == record->input) {
        if (notification == EN_UPDATE)
            ConfOnInputUpdate(hwnd, record);
        return;
    }
    if (notification != BN_CLICKED)
        return;
    if (control == record->sendButton)
        ConfOnSend(hwnd, record);
    else if (control == record->clearButton)
        SetWindowTextA(record->input, "");
    else if (control == record->closeButton) {
        DestroyWindow(hwnd);
        return;
    } else if (control == record->eraseButton)
        ConfOnErase(record);
    else if (control == record->hangupButton)
        ConfOnHangup(hwnd, record);
    else if (control == record->displayButton)
        ConfOnDisplayButton(hwnd, record);
    else if (control == record->loggingButton)
        ConfOnLogging(hwnd, record);
    else if (control == record->hearButton)
        ConfOnHear(record);
    else if (control == record->visitorsButton)
        SendMessageA(hwnd, UM_CONFVISITORS, 0, 0);
    if ((record = ConferenceRecordOf(hwnd)) != nullptr && record->input)
        SetFocus(record->input);
}

// ---- the tick ---------------------------------------------------------------------

// A count reaches its limit on the tick that finds it there already.
bool CountTo(uint32_t *ticks, uint32_t limit)
{
    if (*ticks >= limit)
        return true;
    (*ticks)++;
    return false;
}

void ConfOnTimer(HWND hwnd)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    if (ConfIsHosting(record->mode)) {
        for (PendingDialog *d = record->joinDialogs; d; d = d->next)
            if (TickCountdown(&d->countdown) && d->dialog)
                EndDialog(d->dialog, 0);
    } else if (ConfConnectionRecord *host = ConfHostConnection(record)) {
        if (host->state & CONF_STATE_CONNECTING) {
            if (CountTo(&host->ticks, (uint32_t)(ConnectTimeout > 0 ? ConnectTimeout : 0))) {
                ConfStatus(hwnd, LoadResString(IDS_CONF_CONNECT_TIMEOUT), host->host);
                RemoveConfConnection(hwnd, host);
            }
            return;
        }
        if (host->state & CONF_STATE_JOIN_SENT) {
            if (CountTo(&host->ticks, kReplyTicks)) {
                ConfStatus(hwnd, LoadResString(IDS_CONF_REPLY_TIMEOUT), host->host);
                RemoveConfConnection(hwnd, host);
            }
            return;
        }
    }
    for (ConfConnectionRecord *c = record->connections; c; c = c->next) {
        if (!(c->state & CONF_STATE_CONNECTED) || !CountTo(&c->ticks, kKeepAliveTicks))
            continue;
        if (c->state & CONF_STATE_QUERY_OUT) {
            ConfStatus(hwnd, LoadResString(IDS_CONF_REPLY_TIMEOUT), c->host);
            RemoveConfConnection(hwnd, c);
            return;
        }
        // The query must arrive: it waits above a slow reader's lines (one
        // at a time), and a member that cannot take even that is removed as
        // fallen behind, so the bit never stands for a query that was lost.
        uint8_t query[CONF_HEADER_SIZE];
        BuildConfHeader("QCON", query);
        QueueConfPacket(hwnd, c, query, sizeof(query));
        c->state |= CONF_STATE_QUERY_OUT;
        c->ticks = 0;
    }
}

// ---- socket notifications ------------------------------------------------------------

ConfConnectionRecord *FindBySocket(ConferenceRecord *record, SOCKET s)
{
    if (s == INVALID_SOCKET)
        return nullptr;
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c->socket == s)
            return c;
    return nullptr;
}

// A socket's read notification is a posted message, and the system makes
// a timer's message, and a paint, only when no posted message waits:
// members that always leave bytes waiting (a flood faster than the host
// relays it) would hold back the main window's tick, and all it counts
// down, for as long as they send.  So a read waits while input or a timer
// is due, or a paint once a frame has passed; Winsock posts no further
// read notification for the socket until it is read, and the resume
// timer's message comes after the input, the paints and the other timers.
// While nothing is due, each read's own next notification carries reading
// on at once.
bool PauseConfRead(HWND hwnd, ConferenceRecord *record, ConfConnectionRecord *c)
{
    UINT waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_TIMER | QS_PAINT));
    if (GetTickCount() - record->readPaintTick < kDisplayFrameMs)
        waiting &= ~QS_PAINT;
    if (!waiting || !SetTimer(hwnd, kReadResumeTimer, USER_TIMER_MINIMUM, nullptr))
        return false;
    if (!++record->readPauses)
        record->readPauses = 1;
    c->readPaused = record->readPauses;
    return true;
}

// The read that has waited longest for its resume, or none.
ConfConnectionRecord *OldestPausedRead(ConferenceRecord *record)
{
    ConfConnectionRecord *oldest = nullptr;
    for (ConfConnectionRecord *c = record->connections; c; c = c->next)
        if (c->readPaused && (!oldest || (int32_t)(c->readPaused - oldest->readPaused) < 0))
            oldest = c;
    return oldest;
}

void ReadConf(HWND hwnd, ConferenceRecord *record, ConfConnectionRecord *c)
{
    c->readPaused = 0;
    if (ConfIsHosting(record->mode))
        ReadConfByte(hwnd, c);
    else
        ReadConfReply(hwnd, c);
}

// Takes up at most `most` paused reads, those that waited longest first:
// one receive each keeps a step bounded.  A read may remove any connection,
// or the window, so the list is searched again after each.  True while
// reads are left waiting.
bool TakeUpOldestReads(HWND window, int most)
{
    for (int taken = 0; taken < most; taken++) {
        ConferenceRecord *record = ConferenceRecordOf(window);
        ConfConnectionRecord *c = record ? OldestPausedRead(record) : nullptr;
        if (!c)
            return false;
        ReadConf(window, record, c);
    }
    ConferenceRecord *record = ConferenceRecordOf(window);
    return record && OldestPausedRead(record);
}

// A few paused reads at a time, those that waited longest first: under a
// flood from many members nearly every read waits here, and taking them all
// up in one message would hold another peer's notification back for as
// long as all their relays take.  The rest wait for the next resume, which
// comes once the notifications queued meanwhile are through.
void ConfResumeReading(HWND hwnd)
{
    KillTimer(hwnd, kReadResumeTimer);
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    // The timer's message came after the painting.
    record->readPaintTick = GetTickCount();
    if (TakeUpOldestReads(hwnd, kReadsPerResume) && !SetTimer(hwnd, kReadResumeTimer, USER_TIMER_MINIMUM, nullptr))
        ConfTakeUpPausedReads(hwnd);
}

// Connected, with nothing waiting to be read and no error pending.
bool ReadsOpenAndIdle(SOCKET s)
{
    char byte;
    return recv(s, &byte, 1, MSG_PEEK) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
}

void ConfOnSocketEvent(HWND hwnd, SOCKET s, int event, int error)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    ConfConnectionRecord *c = FindBySocket(record, s);
    if (!c)
        return;
    // A close or an error is posted as it happens and read later: meanwhile
    // the member may have been removed and its handle given to a newcomer.
    // A socket with nothing to read and no error was not closed.
    if ((event == FD_CLOSE || (error && event != FD_CONNECT)) && ReadsOpenAndIdle(s))
        return;
    if (error) {
        if (error == WSAECONNREFUSED) {
            ConfStatus(hwnd, LoadResString(IDS_CONF_NOT_RUNNING), c->host);
            RemoveConfConnection(hwnd, c);
            return;
        }
        ReportConfError(hwnd, c, LoadResString(IDS_CONF_CANNOT_TALK), error);
        return;
    }
    switch (event) {
    case FD_READ:
        if (!c->readPaused && !PauseConfRead(hwnd, record, c))
            ReadConf(hwnd, record, c);
        break;
    case FD_WRITE: FlushConfQueue(hwnd, c); break;
    case FD_CONNECT:
        if (c->state == CONF_STATE_CONNECTING)
            ContinueConfJoin(hwnd, c);
        break;
    case FD_CLOSE:
        // What the members sent before this one left, this one's last
        // words among it, is relayed before its removal.
        ConfTakeUpPausedReads(hwnd);
        if (!(record = ConferenceRecordOf(hwnd)) || !ConfConnectionListed(record, c))
            break;
        ConfStatus(hwnd, LoadResString(IDS_CONF_HOST_CLOSED), c->host);
        RemoveConfConnection(hwnd, c);
        break;
    }
}

// ---- line sending and the other messages ------------------------------------------------

void ConfOnSendLine(HWND hwnd, WPARAM onlyFree, LPARAM lParam)
{
    char *block = (char *)lParam;
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (onlyFree || !record || !block) {
        if (block)
            FreeGlobalMem(&block);
        return;
    }
    block[kInputLimit - 1] = '\0';
    HWND pane;
    if (ConfIsJoined(record->mode)) {
        ConfClientSend(hwnd, block);
        pane = record->visitorsPane;
    } else {
        ConfHostSend(hwnd, block, (uint32_t)lstrlenA(block), nullptr, record->privateTarget, 0);
        pane = (record->mode & CONF_HOST_MODERATED) ? record->moderatorPane : record->visitorsPane;
    }
    if (!pane || !PostMessageA(pane, UM_CONFOWNLINE, LocalColour(), (LPARAM)block))
        FreeGlobalMem(&block);
}

void ConfOnStartJoin(HWND hwnd, LPARAM lParam)
{
    PeerAddress *address = (PeerAddress *)lParam;
    if (!address)
        return;
    int started = StartConfJoin(hwnd, address->host, address->address, address->user);
    FreeGlobalMem(&address);
    if (!started)
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

void ConfOnVisitors(HWND hwnd)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    if (!record)
        return;
    int answer = ReportMessage(hwnd, REPORT_BOX, MB_YESNO | MB_ICONINFORMATION, LoadResString(IDS_CONF_VISITORS_ASK),
                               (long)record->visitorCount);
    if (answer == IDYES && (record = ConferenceRecordOf(hwnd)) != nullptr)
        record->visitorCount = 0;
}

LRESULT ConfOnCtlColorEdit(HWND hwnd, HDC dc)
{
    ConferenceRecord *record = ConferenceRecordOf(hwnd);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    const ColorRgb &c = ColorTable[LocalColour() & 15];
    SetTextColor(dc, RGB(c.red, c.green, c.blue));
    return (LRESULT)(record && record->backgroundBrush ? record->backgroundBrush : GetSysColorBrush(COLOR_WINDOW));
}

} // namespace

ConferenceRecord *ConferenceRecordOf(HWND window)
{
    return window ? (ConferenceRecord *)GetWindowLongPtrA(window, 0) : nullptr;
}

void ConfStatus(HWND window, const char *format, ...)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !record->statusBar)
        return;
    va_list args;
    va_start(args, format);
    ReportMessageV(record->statusBar, REPORT_STATUS, 0, format, args);
    va_end(args);
}

void ReportConfError(HWND window, ConfConnectionRecord *c, const char *format, int error)
{
    if (c->state & CONF_STATE_REPORTING) {
        ConfStatus(window, format, c->host, error, WinsockErrorText(error));
        return;
    }
    c->state = CONF_STATE_REPORTING;
    ConfStatus(window, format, c->host, error, WinsockErrorText(error));
    c->state = CONF_STATE_CLOSED;
    RemoveConfConnection(window, c);
}

// Every paused read, in the order they paused.
void ConfTakeUpPausedReads(HWND window)
{
    TakeUpOldestReads(window, INT_MAX);
}

void LayoutConferenceWindow(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    ConfOnSize(window, r.right, r.bottom);
}

void AnnounceConferenceToPeers()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if ((c->state & CONN_CONNECTED) && c->version >= PEER_VERSION_RINF)
            SendRemoteInfo(c);
}

// ---- the conference log ---------------------------------------------------------------

int OpenConfLog(HWND window)
{
    ReportMessage(window, REPORT_BOX, MB_OK | MB_ICONINFORMATION, "%s", LoadResString(IDS_CONF_LOG_CAUTION));
    if (!ConferenceRecordOf(window))
        return 0;
    char filter[64];
    CopyText(filter, sizeof(filter), LoadResString(IDS_CONF_LOG_FILTER));
    size_t n = std::strlen(filter);
    if (n) {
        char separator = filter[n - 1];
        for (size_t i = 0; i < n; i++)
            if (filter[i] == separator)
                filter[i] = '\0';
    }
    char path[261] = "";
    char title[64];
    CopyText(title, sizeof(title), LoadResString(IDS_CONF_LOG_TITLE));
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = 260;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "log";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameA(&ofn))
        return 0;
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    record->logFile = file;
    return 1;
}

void WriteConfLog(HWND window, const char *text, int endOfLine)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !record->logFile || !text)
        return;
    DWORD written;
    WriteFile(record->logFile, text, (DWORD)std::strlen(text), &written, nullptr);
    if (endOfLine)
        WriteFile(record->logFile, "\r\n", 2, &written, nullptr);
}

void CloseConfLog(HWND window)
{
    ConferenceRecord *record = ConferenceRecordOf(window);
    if (!record || !record->logFile)
        return;
    CloseHandle(record->logFile);
    record->logFile = nullptr;
}

LRESULT CALLBACK ConferenceWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return ConfOnCreate(hwnd, (const CREATESTRUCTA *)lParam) ? 0 : -1;
    case WM_DESTROY: ConfOnDestroy(hwnd); return 0;
    case WM_SIZE: ConfOnSize(hwnd, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: {
        ConferenceRecord *record = ConferenceRecordOf(hwnd);
        if (record && record->input)
            SetFocus(record->input);
        return 0;
    }
    case WM_KILLFOCUS:
    case WM_INITMENU: return 0;
    case WM_PAINT: ConfOnPaint(hwnd); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_COMMAND: ConfOnCommand(hwnd, (HWND)lParam, HIWORD(wParam)); return 0;
    case WM_TIMER:
        if (wParam == kReadResumeTimer)
            ConfResumeReading(hwnd);
        else
            ConfOnTimer(hwnd);
        return 0;
    case WM_CTLCOLOREDIT: return ConfOnCtlColorEdit(hwnd, (HDC)wParam);
    case UM_SOCKETEVENT:
        ConfOnSocketEvent(hwnd, (SOCKET)wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        return 0;
    case UM_STARTCONFERENCE: ConfOnStartJoin(hwnd, lParam); return 0;
    case UM_CONFSENDLINE: ConfOnSendLine(hwnd, wParam, lParam); return 0;
    case UM_CONFDIRECTCONNECT:
    case UM_CONFPRIVATE:
    case UM_CONFNAMETOINPUT:
    case UM_CONFCHOOSE:
    case UM_CONFREMOVE:
    case UM_CONFHEAR:
        if (lParam)
            ConfOnPersonAction(hwnd, msg, (ConfPersonEntry *)lParam);
        return 0;
    case UM_CONFRESETFLAGS: ConfOnPersonAction(hwnd, msg, nullptr); return 0;
    case UM_CONFVISITORS: ConfOnVisitors(hwnd); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}
