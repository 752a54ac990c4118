// Web cruise: the leader's requests and relayed URLs, the follower's
// handling of WEBN with the Cruise Request dialog, and the end of a cruise.
#include "browser/cruise.h"

#include <winsock2.h>

#include "base/alert.h"
#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/core/wire.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/request_lists.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "browser/browser_res.h"
#include "browser/core/browser_core.h"
#include "browser/core/cruise_core.h"
#include "browser/dde_control.h"
#include "browser/launch.h"
#include "chat/connection.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"

uint32_t CruiseRole;
uint32_t CruiseState;
uint16_t CruiseWaitTicks;
ConnectionRecord *CruiseLeader;
uint32_t CruiseId;

namespace {

// Room that must stay free in a send queue behind a cruise record: the
// record, its escape and a little more, so typing is never starved.
const uint32_t kWebRoom = 270;
const uint32_t kNoWebRoom = 10;
// Followers have this long to answer a cruise request.
const uint16_t kCruiseWaitTicks = 90;

bool HasRoom(const ConnectionRecord *record, uint32_t room)
{
    return record && record->sendQueue && record->sendCapacity > room && record->sendCapacity - room > record->sendUsed;
}


void StatusText(const char *format, const char *a = "")
{
    if (StatusWindow)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, format, a);
}

bool AnyConnectionInCruise()
{
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->cruise)
            return true;
    return false;
}

void EndCruiseEverywhere()
{
    StopCruise(MainWindow);
    CruiseRole = CRUISE_ROLE_NONE;
    CheckCruiseButton(false);
}

void EndCruiseIfIdle()
{
    if (!AnyConnectionInCruise())
        EndCruiseEverywhere();
}

// The user accepted the peer's request: this copy follows it once its own
// browser answers.  FALSE when the connection went away meanwhile.
BOOL FollowCruise(ConnectionRecord *record, uint32_t id)
{
    // Set before the start, which the follower's own start cannot end:
    // a start it takes over is a leader's, a display's or a page's.
    CruiseLeader = record;
    CruiseId = id;
    CruiseState = CRUISE_ACTIVE;
    CruiseWaitTicks = 0;
    char page[BROWSER_URL_SIZE];
    GetCruiseStartPage(page, sizeof(page));
    HWND window = record->window;
    int reached = StartBrowser(MainWindow, BROWSER_FOR_CRUISE, 0, page);
    // Starting the browser may have shown boxes, whose message loop let
    // the leader hang up or stop, or the user stop: whatever ended this
    // start has told the leader.  Unless reached, the tick goes on with the
    // start, or its failure has sent NACK 10.
    if (!IsConnectionOf(record, window))
        return FALSE;
    if (reached && CruiseLeader == record && CruiseId == id) {
        SendInbandPort(record, CruiseId, 0);
        CruiseRole = CRUISE_ROLE_FOLLOWER;
        CheckCruiseButton(true);
    }
    return TRUE;
}

// The follower's browser is still starting: the leader is known, but no
// role is taken yet.
bool FollowingSoon()
{
    return CruiseRole == CRUISE_ROLE_NONE && CruiseLeader != nullptr;
}

// The start this copy waits for before its cruise begins ends, and with it
// the cruise it was for (a page waiting with it waits on).
void EndFollowerStart()
{
    CruiseLeader = nullptr;
    CruiseState = CRUISE_IDLE;
    CancelBrowserWait(BROWSER_FOR_CRUISE);
}

BOOL CruiseReqOnInit(HWND dialog, PendingDialog *entry)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)entry);
    entry->dialog = dialog;
    const ConnectionRecord *record = (const ConnectionRecord *)entry->request;
    char requester[sizeof(record->user) + sizeof(record->host) + 1];
    wsprintfA(requester, "%s@%s", record->user, record->host);
    SetDlgItemTextA(dialog, IDC_CRUISE_REQUESTER, requester);
    return TRUE;
}

void CruiseReqOnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDOK:
        if (IsDlgButtonChecked(dialog, IDC_CRUISE_YES) == BST_CHECKED)
            EndDialog(dialog, 1);
        else if (IsDlgButtonChecked(dialog, IDC_CRUISE_NO) == BST_CHECKED)
            EndDialog(dialog, 0);
        break;
    case IDCANCEL:
        EndDialog(dialog, 0);
        break;
    }
}

} // namespace

void CheckCruiseButton(bool on)
{
    if (MainToolbar)
        SendMessageA(MainToolbar, UM_TB_CHECKBUTTON, IDM_LAUNCH_CRUISE, on ? 1 : 0);
}

void GetCruiseStartPage(char *dst, size_t cap)
{
    char host[BROWSER_URL_SIZE];
    GetMakerWebHost(host, sizeof(host));
    BuildHostPage(host, "ccentral.htm", dst, cap);
}

void SendWebRecord(ConnectionRecord *record, const char *url)
{
    if (!IsConnectionListed(record) || !HasRoom(record, kWebRoom))
        return;
    uint8_t out[WEBN_RECORD_SIZE];
    BuildWebRecord(CruiseId, url, out);
    QueueInband(record, out, sizeof(out));
}

void SendNoWebRecord(ConnectionRecord *record)
{
    if (!IsConnectionListed(record) || !HasRoom(record, kNoWebRoom))
        return;
    uint8_t out[NOWB_RECORD_SIZE];
    BuildNoWebRecord(CruiseId, out);
    QueueInband(record, out, sizeof(out));
}

void RelayCruiseUrl(HWND mainWindow, const char *url)
{
    (void)mainWindow;
    if (!url) {
        CruiseId = htonl(RequestCounter++);
        CruiseState = CRUISE_REQUESTED;
        CruiseWaitTicks = 0;
        for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
            // A connection still being set up has no stream to carry it.
            if (!(c->state & CONN_CONNECTED))
                continue;
            SendWebRecord(c, nullptr);
            c->cruise = CRUISE_MARK_ASKED;
        }
        return;
    }
    for (ConnectionRecord *c = ConnectionList; c; c = c->next)
        if (c->cruise == CRUISE_MARK_FOLLOWS)
            SendWebRecord(c, url);
}

void LaunchCruise(HWND mainWindow)
{
    char page[BROWSER_URL_SIZE];
    GetCruiseStartPage(page, sizeof(page));
    // Not reached: the tick starts the cruise once the browser answers, or
    // the start has failed and unchecked the button.
    if (!StartBrowser(mainWindow, BROWSER_FOR_CRUISE, 1, page))
        return;
    RelayCruiseUrl(mainWindow, nullptr);
    StatusText("%s", LoadResString(IDS_CRUISE_REQUESTED));
    CruiseRole = CRUISE_ROLE_LEADER;
}

void StopCruising(HWND mainWindow)
{
    if (CruiseRole == CRUISE_ROLE_LEADER) {
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c->cruise) {
                SendNoWebRecord(c);
                c->cruise = CRUISE_MARK_NONE;
            }
    } else if (CruiseLeader) {
        // Following, or about to once the browser answers: the leader has
        // this copy's yes, or waits for its answer, and would otherwise
        // keep it marked for good.
        SendNoWebRecord(CruiseLeader);
    }
    StopCruise(mainWindow);
    CheckCruiseButton(false);
}

void ToggleCruise(HWND mainWindow)
{
    // A click while the cruise's own browser is still being started stops
    // that start rather than starting the browser once more.
    bool leaderStarting = BrowserStartUnderWay(BROWSER_FOR_CRUISE) && BrowserStartAsksEcho();
    if (CruiseRole != CRUISE_ROLE_NONE || leaderStarting)
        StopCruising(mainWindow);
    else
        LaunchCruise(mainWindow);
}

void StopCruise(HWND mainWindow)
{
    (void)mainWindow;
    // A browser still starting for a cruise, a leader's or a follower's, is
    // no longer waited for: the cruise it was for is over.
    CancelBrowserWait(BROWSER_FOR_CRUISE);
    if (CruiseState == CRUISE_IDLE || CruiseState == 0)
        return;
    CruiseState = CRUISE_IDLE;
    CruiseLeader = nullptr;
    CruiseRole = CRUISE_ROLE_NONE;
    ReleaseUrlEcho();
}

void WaitForCruiseFollowers(HWND mainWindow)
{
    if (CruiseState != CRUISE_REQUESTED)
        return;
    if (TickCountUp(&CruiseWaitTicks, kCruiseWaitTicks)) {
        SendMessageA(mainWindow, WM_COMMAND, IDM_STOP_CRUISE, 0);
        StatusText("%s", LoadResString(IDS_CRUISE_TIMEOUT));
    }
}

void CruiseBrowserAnswered(HWND mainWindow, bool leader)
{
    if (leader) {
        RelayCruiseUrl(mainWindow, nullptr);
        StatusText("%s", LoadResString(IDS_CRUISE_REQUESTED));
        CruiseRole = CRUISE_ROLE_LEADER;
    } else if (!CruiseLeader) {
        // Nothing to follow: the leader's going ended the start, so this
        // only guards the record.
        CruiseState = CRUISE_IDLE;
    } else {
        SendInbandPort(CruiseLeader, CruiseId, 0);
        CruiseRole = CRUISE_ROLE_FOLLOWER;
        CheckCruiseButton(true);
        StatusText("%s", LoadResString(IDS_CRUISE_STARTED));
    }
}

BOOL HandleCruiseRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    uint32_t id;
    char url[WEBN_URL_FIELD];
    if (!IsConnectionListed(record))
        return FALSE;
    if (!ParseWebRecord(data, length, &id, url))
        return TRUE;
    WebSituation situation = {};
    situation.requestDialogOpen = CruiseRequestList != nullptr;
    situation.role = CruiseRole;
    situation.fromLeader = CruiseLeader == record;
    situation.urlEmpty = url[0] == 0;
    situation.requestMode = CruiseRequestMode;
    switch (DecideWebRecord(situation)) {
    case WEB_REFUSE:
        SendInbandNack(record, id, NACK_CRUISE_DECLINED);
        return TRUE;
    case WEB_OTHER_CRUISE:
        SendInbandNack(record, id, NACK_CRUISE_FOLLOWING);
        return TRUE;
    case WEB_CONFIRM:
        SendInbandPort(record, CruiseId, 0);
        return TRUE;
    case WEB_OPEN:
        // Even the leader the user agreed to follow may only show web
        // pages: no other scheme, nothing that breaks the DDE item.
        char page[WEBN_URL_FIELD];
        if (CleanPeerPage(url, page, sizeof(page)))
            OpenUrlInBrowser(MainWindow, page);
        return TRUE;
    case WEB_ASK:
        break;
    }
    HWND window = record->window;
    int yes = AskCruiseRequest(window, record);
    if (!IsConnectionOf(record, window))
        return FALSE;
    if (!yes) {
        SendInbandNack(record, id, NACK_CRUISE_DECLINED);
        return TRUE;
    }
    // While the dialog was up the user may have started a cruise of their
    // own, or a browser start for another one is still pending.
    if (CruiseRole != CRUISE_ROLE_NONE || CruiseLeader) {
        SendInbandNack(record, id, NACK_CRUISE_FOLLOWING);
        return TRUE;
    }
    return FollowCruise(record, id);
}

BOOL HandleNoWebRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    for (PendingDialog *e = CruiseRequestList; e; e = e->next)
        if (e->request == record && e->dialog)
            EndDialog(e->dialog, 0);
    wire::Reader r(data, length);
    uint32_t id = r.u32le(4);
    if (id != CruiseId)
        return TRUE;
    if (FollowingSoon() && CruiseLeader == record) {
        // The leader stopped before this copy's browser answered: no PORT
        // may follow to a leader that has stopped.
        EndFollowerStart();
        CheckCruiseButton(false);
    } else if (CruiseRole == CRUISE_ROLE_LEADER || CruiseRole == CRUISE_ROLE_FOLLOWER) {
        record->cruise = CRUISE_MARK_NONE;
        if (CruiseRole == CRUISE_ROLE_LEADER)
            EndCruiseIfIdle();
        else
            EndCruiseEverywhere();
    } else {
        return TRUE;
    }
    StatusText("CRUISE connection with %s closed by remote end.", record->user);
    return TRUE;
}

BOOL TakeCruiseReply(ConnectionRecord *record, bool nack, uint32_t id, uint32_t value)
{
    if (record->cruise != CRUISE_MARK_ASKED || id != CruiseId)
        return FALSE;
    if (!nack) {
        StatusText("Cruise accepted by remote host.");
        CruiseState = CRUISE_ACTIVE;
        record->cruise = CRUISE_MARK_FOLLOWS;
        return TRUE;
    }
    if (value == NACK_CRUISE_NO_BROWSER)
        StatusText("Remote host %s unable to talk to browser. Exiting cruise mode.", record->host);
    else if (value == NACK_CRUISE_FOLLOWING)
        StatusText("Remote host %s unable to start cruise. Exiting cruise mode.", record->host);
    else
        StatusText("Cruise request declined by remote host %s. Exiting cruise mode.", record->host);
    record->cruise = CRUISE_MARK_NONE;
    EndCruiseIfIdle();
    return TRUE;
}

void LetGoOfCruiseConnection(ConnectionRecord *record)
{
    bool stop = false;
    if (CruiseRole == CRUISE_ROLE_FOLLOWER && CruiseLeader == record) {
        record->cruise = CRUISE_MARK_NONE;
        stop = true;
    } else if (CruiseRole == CRUISE_ROLE_LEADER && record->cruise) {
        record->cruise = CRUISE_MARK_NONE;
        stop = true;
        for (ConnectionRecord *c = ConnectionList; c; c = c->next)
            if (c != record && c->cruise)
                stop = false;
    }
    if (stop) {
        StopCruise(MainWindow);
        CruiseRole = CRUISE_ROLE_NONE;
        CheckCruiseButton(false);
    }
    // A follower still waiting for its browser holds its leader too: that
    // start ends with the leader, and no pointer to the record outlives it,
    // as the next connection may reuse its memory.
    if (CruiseLeader == record)
        EndFollowerStart();
}

int AskCruiseRequest(HWND owner, ConnectionRecord *record)
{
    PlayAlertSound(0);
    PendingDialog *entry =
        AddPendingDialog(&CruiseRequestList, PENDING_OTHER, OTHER_REQUEST_TICKS, record, INVALID_SOCKET);
    if (!entry)
        return 0;
    INT_PTR answer = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_CRUISE_REQUEST), owner, CruiseReqProc,
                                     (LPARAM)entry);
    RemovePendingDialog(&CruiseRequestList, &entry);
    return answer == 1 ? 1 : 0;
}

INT_PTR CALLBACK CruiseReqProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return CruiseReqOnInit(dialog, (PendingDialog *)lParam);
    case WM_COMMAND: CruiseReqOnCommand(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}
