// The one-second tick.
#include "shell/tick.h"

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/network.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/user.h"
#include "browser/cruise.h"
#include "browser/dde_control.h"
#include "chat/command_port.h"
#include "chat/connection.h"
#include "chat/inband.h"
#include "conference/conference_list.h"
#include "directory/identity.h"
#include "shell/mainwnd.h"
#include "shell/shell_res.h"
#include "transfer/transfer.h"
#include "voice/voice.h"

bool CommandPortWanted;

namespace {

// Ticks since the command socket was last checked.
uint16_t CommandCheckTicks;
// The socket is checked on every 31st tick.
const uint16_t kCommandCheckTicks = 30;
// Followers have this long to answer a cruise request.
const uint16_t kCruiseWaitTicks = 90;
const uint32_t kCruiseRequestSent = 8;

void Status(UINT id)
{
    ReportMessage(StatusWindow, REPORT_STATUS, MB_ICONHAND, "%s", LoadResString(id));
}

void PostTick(HWND window, UINT_PTR timerId)
{
    if (window)
        PostMessageA(window, WM_TIMER, timerId, 0);
}

void WaitForCruiseFollowers(HWND hwnd)
{
    if (CruiseState != kCruiseRequestSent)
        return;
    if (TickCountUp(&CruiseWaitTicks, kCruiseWaitTicks)) {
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
    switch (BrowserStartPurpose) {
    case 1:
        if (leader) {
            RelayCruiseUrl(hwnd, nullptr);
            Status(IDS_CRUISE_REQUESTED);
            CruiseRole = 2;
        } else if (!CruiseLeader) {
            // The leader left while its browser was being reached.
            BrowserWaitExpired(false);
        } else {
            SendInbandPort(CruiseLeader, CruiseId, 0);
            CruiseRole = 4;
            CheckCruiseButton(true);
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
    bool last = TickCountdown(&BrowserWaitLeader);
    // The last tick still makes its attempt, and says it cancels only when
    // that fails: a tick either starts or cancels, never both.
    if (OpenBrowserUrl(hwnd, 1, 0)) {
        BrowserWaitLeader = 0;
        BrowserAnswered(hwnd, true);
        return;
    }
    if (!last)
        return;
    Status(IDS_BROWSER_UNREACHABLE);
    BrowserWaitExpired(true);
}

void WaitForFollowerBrowser(HWND hwnd)
{
    if (!BrowserWaitFollower)
        return;
    // The leader hung up while its follower's browser was starting: that
    // cruise is over, and nothing may start it without a leader.
    if (BrowserStartPurpose == 1 && !CruiseLeader) {
        BrowserWaitFollower = 0;
        BrowserWaitExpired(false);
        return;
    }
    if (TickCountdown(&BrowserWaitFollower)) {
        Status(IDS_BROWSER_UNREACHABLE);
        BrowserWaitExpired(false);
        return;
    }
    if (!OpenBrowserUrl(hwnd, 0, 0))
        return;
    BrowserWaitFollower = 0;
    BrowserAnswered(hwnd, false);
}

void RefreshLocalRegistration(HWND hwnd)
{
    if (!VeldRefreshInterval)
        return;
    // The refresh is due on the tick that brings the count to the interval.
    if (!TickCountUp(&VeldRefreshTicks, (uint32_t)VeldRefreshInterval - 1))
        return;
    VeldRefreshTicks = 0;
    if (Settings->VeldServer[0])
        StartLocalRegistration(hwnd, 1, 0, LocalUser->user, LocalUser->host, LocalUser->password);
}

} // namespace

void MainOnTimer(HWND hwnd, UINT_PTR timerId)
{
    if (timerId == LEFTOVERS_TIMER) {
        KillTimer(hwnd, timerId);
        RemoveTransferLeftovers();
        return;
    }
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
