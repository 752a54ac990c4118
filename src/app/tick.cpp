// The one-second tick.
#include "app/tick.h"

#include "app/app_res.h"
#include "app/core/settings_core.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "app/mainwnd.h"
#include "app/network.h"
#include "app/settings.h"
#include "browser/cruise.h"
#include "browser/dde_control.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "conference/conference_list.h"
#include "directory/identity.h"
#include "directory/user.h"
#include "transfer/transfer.h"
#include "voice/voice.h"

// Drives everything that waits on the main window's timer. MainOnTimer checks the command socket,
// ages half-finished and refused callers, passes the tick on to the connection and worker windows,
// counts down the request dialogs and retries a browser that is still starting. The waits are
// plain counters in shared variables, so code elsewhere starts one by setting its counter or
// state, and the tick ends it. The request lists and the refused-socket table are kept by the
// small functions in the second half, which other code calls between ticks.
PendingDialog *ChatRequestList;
PendingDialog *CruiseRequestList;
PendingDialog *FileRequestList;
PendingDialog *VoiceRequestList;
PendingDialog *PrivateRequestList;
// While this is false the tick neither counts towards the next command socket check nor makes one.
bool CommandPortWanted;

namespace {

// Ticks since the command socket was last checked.
uint16_t CommandCheckTicks;
// The socket is checked on every 31st tick.
const uint16_t kCommandCheckTicks = 30;
// Followers have this long to answer a cruise request.
const uint16_t kCruiseWaitTicks = 90;
// The CruiseState value during which the wait for followers is counted.
const uint32_t kCruiseRequestSent = 8;

// A refused caller's socket, kept open for a grace period so that the caller can hang up first.
struct RefusedSocket {
    SOCKET socket;
    uint16_t ticks;
};
// Only the first RefusedCount slots are in use, ordered by age with the oldest in slot 0.
RefusedSocket RefusedSockets[kMaxRefusedSockets];
int RefusedCount;

// Keeps the oldest first.
void DropRefusedAt(int i)
{
    // Closing the gap by shifting keeps the age order that LingerRefusedSocket relies on. The
    // socket itself is not closed here.
    for (; i + 1 < RefusedCount; i++)
        RefusedSockets[i] = RefusedSockets[i + 1];
    RefusedCount--;
}

void Status(UINT id)
{
    // The text goes through "%s" so that a percent sign in a string resource is not taken as a
    // format.
    ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, "%s", LoadResString(id));
}

void PostTick(HWND window, UINT_PTR timerId)
{
    // The zero lParam matters: DispatchMessage would call a non-zero one as a timer callback.
    // Posting only queues the tick, so no window's handler runs inside the call while a list is
    // being walked.
    if (window)
        PostMessageA(window, WM_TIMER, timerId, 0);
}

// Accepted connections that never complete their request, and refused
// callers that never hang up, would otherwise hold a socket for ever.
void AgeCommandPortSockets()
{
    PendingRequest *e = PendingRequestList;
    while (e) {
        // The successor is read first because FreePendingRequest may take the entry away.
        PendingRequest *next = e->next;
        if (TickCountUp(&e->ticks, kPendingRequestTicks))
            FreePendingRequest(e, 1, 1);
        e = next;
    }
    for (int i = 0; i < RefusedCount;) {
        if (TickCountUp(&RefusedSockets[i].ticks, kRefusedGraceTicks)) {
            HardCloseSocket(RefusedSockets[i].socket);
            // The next socket has moved into slot i, so the index stays; advancing it would skip
            // that socket for this tick.
            DropRefusedAt(i);
        } else {
            i++;
        }
    }
}

void WaitForCruiseFollowers(HWND hwnd)
{
    if (CruiseState != kCruiseRequestSent)
        return;
    if (TickCountUp(&CruiseWaitTicks, kCruiseWaitTicks)) {
        // Sent rather than posted, so the stop command has finished before the timeout text is
        // shown and cannot overwrite it.
        SendMessageA(hwnd, WM_COMMAND, IDM_STOP_CRUISE, 0);
        Status(IDS_CRUISE_TIMEOUT);
    }
}

void RelayToWorkers(UINT_PTR timerId)
{
    for (ConferenceRecord *c = ConferenceList; c; c = NextConference(c))
        PostTick(ConferenceWindowOf(c), timerId);
    for (RegWindowNode *n = RegWindowList; n; n = n->next)
        PostTick(n->window, timerId);
    for (RegWindowNode *n = RegLclWindowList; n; n = n->next)
        PostTick(n->window, timerId);
    if (FileTransfer)
        PostTick(TransferWindowOf(FileTransfer), timerId);
    if (PictureTransfer)
        PostTick(TransferWindowOf(PictureTransfer), timerId);
    if (VoiceCall)
        PostTick(VoiceWindowOf(VoiceCall), timerId);
}

// The just-started browser answered: what it was started for goes on, for
// the program itself or a cruise leader (leader) or for a cruise follower.
void BrowserAnswered(HWND hwnd, bool leader)
{
    // Purpose 1 is a cruise and 2 a conference display; any other value only reports that the
    // browser was reached.
    switch (BrowserStartPurpose) {
    case 1:
        if (leader) {
            RelayCruiseUrl(hwnd, nullptr);
            Status(IDS_CRUISE_REQUESTED);
            CruiseRole = 2;
        } else {
            // The leader may be gone by now. The reply is then skipped, but the follower's role
            // and status are still set.
            if (CruiseLeader)
                SendInbandPort(CruiseLeader, CruiseId, 0);
            CruiseRole = 4;
            Status(IDS_CRUISE_STARTED);
        }
        break;
    case 2:
        if (DisplayConference)
            ConferenceDisplayReady(DisplayConference, leader ? 1 : 0);
        break;
    default:
        Status(IDS_BROWSER_CONTACTED);
        break;
    }
}

void WaitForLeaderBrowser(HWND hwnd)
{
    if (!BrowserWaitLeader)
        return;
    // On the last tick the failure text appears before the final attempt; if that attempt
    // succeeds, BrowserAnswered goes on as usual.
    if (TickCountdown(&BrowserWaitLeader))
        Status(IDS_BROWSER_UNREACHABLE);
    // The last tick still makes its attempt.
    if (!OpenBrowserUrl(hwnd, 1, 0))
        return;
    // Zero means no wait is running, so later ticks make no further attempt.
    BrowserWaitLeader = 0;
    BrowserAnswered(hwnd, true);
}

void WaitForFollowerBrowser(HWND hwnd)
{
    if (!BrowserWaitFollower)
        return;
    // Unlike the leader's wait, the last tick makes no attempt: it tells the leader and gives up.
    // The same starting count therefore yields one attempt fewer.
    if (TickCountdown(&BrowserWaitFollower)) {
        Status(IDS_BROWSER_UNREACHABLE);
        if (CruiseLeader)
            SendInbandNack(CruiseLeader, CruiseId, 10);
        return;
    }
    if (!OpenBrowserUrl(hwnd, 0, 0))
        return;
    BrowserWaitFollower = 0;
    BrowserAnswered(hwnd, false);
}

void RefreshLocalRegistration(HWND hwnd)
{
    // Zero turns the refresh off. It must be caught here, since 0 - 1 below would wrap to the
    // largest 32-bit value.
    if (!VeldRefreshInterval)
        return;
    // The refresh is due on the tick that brings the count to the interval.
    if (!TickCountUp(&VeldRefreshTicks, (uint32_t)VeldRefreshInterval - 1))
        return;
    // An interval of 60 passes 59 as the limit and comes due on the 60th tick. The count restarts
    // even when no server is set.
    VeldRefreshTicks = 0;
    if (Settings->VeldServer[0])
        StartLocalRegistration(hwnd, 1, 0, LocalUser->user, LocalUser->host, LocalUser->password);
}

} // namespace

PendingDialog *AddPendingDialog(PendingDialog **list, uint32_t kind, uint16_t countdown, void *request,
                                SOCKET socket)
{
    PendingDialog *entry = (PendingDialog *)AllocGlobalMem(sizeof(PendingDialog));
    if (!entry)
        return nullptr;
    entry->kind = kind;
    entry->countdown = countdown;
    entry->request = request;
    entry->socket = socket;
    // Walking the links rather than the entries lets an empty list and a filled one be extended in
    // the same way.
    PendingDialog **tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

// Unlinks and frees the entry; one that is not on the list is still freed. Pass the address of a
// separate pointer variable, not the list head or a next field: unlinking would change it, and the
// following entry would be freed instead.
void RemovePendingDialog(PendingDialog **list, PendingDialog **entry)
{
    if (!*entry)
        return;
    for (PendingDialog **p = list; *p; p = &(*p)->next) {
        if (*p == *entry) {
            *p = (*entry)->next;
            break;
        }
    }
    FreeGlobalMem(entry);
}

int CountPendingDialogs(const PendingDialog *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

// An entry without a dialog window still counts down. EndDialog only marks a dialog to close, so
// the walk can go on past it.
void CountDownRequestDialogs()
{
    PendingDialog *const lists[] = {ChatRequestList, CruiseRequestList, FileRequestList, VoiceRequestList,
                                    PrivateRequestList};
    for (PendingDialog *list : lists)
        for (PendingDialog *e = list; e; e = e->next)
            if (TickCountdown(&e->countdown) && e->dialog)
                EndDialog(e->dialog, 0);
}

// Takes the socket over: it is hard-closed after the grace period, when the table needs room, or
// by CloseRefusedSockets, unless ForgetRefusedSocket removes it first.
void LingerRefusedSocket(SOCKET socket)
{
    if (socket == INVALID_SOCKET)
        return;
    if (RefusedCount == kMaxRefusedSockets) {
        // The oldest refused caller has had the longest to hang up.
        HardCloseSocket(RefusedSockets[0].socket);
        DropRefusedAt(0);
    }
    RefusedSockets[RefusedCount++] = {socket, 0};
}

// Removes the socket without closing it; false means that it was not in the table.
bool ForgetRefusedSocket(SOCKET socket)
{
    for (int i = 0; i < RefusedCount; i++) {
        if (RefusedSockets[i].socket == socket) {
            DropRefusedAt(i);
            return true;
        }
    }
    return false;
}

int RefusedSocketCount()
{
    return RefusedCount;
}

void CloseRefusedSockets()
{
    // Taking sockets from the end needs no shifting.
    while (RefusedCount) {
        HardCloseSocket(RefusedSockets[RefusedCount - 1].socket);
        RefusedCount--;
    }
}

void MainOnTimer(HWND hwnd, UINT_PTR timerId)
{
    // The wanted flag is tested first, so the count stands still while the port is not wanted.
    if (CommandPortWanted && TickCountUp(&CommandCheckTicks, kCommandCheckTicks)) {
        EnsureCommandSocket(hwnd, &CommandSocket);
        CommandCheckTicks = 0;
    }
    AgeCommandPortSockets();

    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        PostTick(c->window, timerId);

    WaitForCruiseFollowers(hwnd);
    CountDownRequestDialogs();
    RelayToWorkers(timerId);
    WaitForLeaderBrowser(hwnd);
    WaitForFollowerBrowser(hwnd);
    RefreshLocalRegistration(hwnd);
}
