// Browser control over DDE: this program as the browser's client (open a
// URL, ask for the current one, register for mirvak: links and URL echoes)
// and as a DDE server of its own that the browser calls back.
#include "browser/dde_control.h"

#include <cstring>
#include <initializer_list>

#include "base/base_res.h"
#include "base/core/settings_core.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "browser/browser.h"
#include "browser/browser_res.h"
#include "browser/core/browser_core.h"
#include "browser/core/cruise_core.h"
#include "browser/cruise.h"
#include "browser/launch.h"
#include "chat/core/nack_reasons.h"
#include "chat/inband.h"

int BrowserStartPurpose;
uint16_t BrowserWaitLeader;
uint16_t BrowserWaitFollower;
int ProtocolRegistered;
DWORD DdeInstance;

namespace {

// Display mode's part in the browser's events (the conference code's).
const BrowserDisplayHooks *Display;
// A page the user opened while the browser was being started for a cruise
// or display mode: opened too once the browser answers.
char WaitingPage[BROWSER_URL_SIZE];

const DWORD kTransactionMs = 2000;
const char kScheme[] = "mirvak";

HSZ AppNameHsz;
HSZ EchoItemHsz;
HSZ BrowserHsz;
HSZ RegisterProtocolHsz;
HSZ RegisterEchoHsz;
HSZ UnregisterProtocolHsz;
HSZ UnregisterEchoHsz;

// Work that the callback leaves to the message loop: it must not hold a
// conversation of its own with a browser that is itself waiting inside a
// transaction with this program.
enum : uint32_t {
    DEFER_FETCH_ECHO = 1,
    DEFER_REGISTER_PROTOCOL = 2,
    DEFER_CHECK_BROWSER = 4,
};
uint32_t DeferredWork;
UINT_PTR DeferTimer;

void BrowserStatus(const char *text)
{
    if (StatusWindow)
        ReportMessage(StatusWindow, REPORT_STATUS, 0, "%s", text);
}

HSZ MakeHsz(const char *text)
{
    return DdeCreateStringHandleA(DdeInstance, text, CP_WINANSI);
}

void FreeHsz(HSZ *hsz)
{
    if (*hsz && DdeInstance)
        DdeFreeStringHandle(DdeInstance, *hsz);
    *hsz = 0;
}

HCONV ConnectBrowser(HSZ topic)
{
    if (!DdeInstance || !BrowserHsz || !topic)
        return 0;
    return DdeConnect(DdeInstance, BrowserHsz, topic, nullptr);
}

HCONV ConnectBrowserOn(const char *topicName)
{
    HSZ topic = MakeHsz(topicName);
    HCONV conv = ConnectBrowser(topic);
    FreeHsz(&topic);
    return conv;
}

// One request on the conversation; the first field of the answer (read up
// to 255 bytes) into answer.  True when data came back.
bool RequestItem(HCONV conv, const char *itemText, char *answer, size_t cap)
{
    if (answer && cap)
        answer[0] = 0;
    HSZ item = MakeHsz(itemText);
    if (!item)
        return false;
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, kTransactionMs, nullptr);
    FreeHsz(&item);
    if (!data)
        return false;
    if (answer && cap) {
        char raw[BROWSER_ANSWER_READ] = {};
        DWORD n = DdeGetData(data, (LPBYTE)raw, sizeof(raw), 0);
        FirstField(raw, n > sizeof(raw) ? sizeof(raw) : n, answer, cap);
    }
    DdeFreeDataHandle(data);
    return true;
}

void PokeEchoItem(HCONV conv)
{
    DdeClientTransaction(nullptr, 0, conv, EchoItemHsz, CF_TEXT, XTYP_POKE, kTransactionMs, nullptr);
}

void ProtocolRequest(HSZ topic, bool registering)
{
    HCONV conv = ConnectBrowser(topic);
    if (!conv)
        return;
    char item[64];
    BuildProtocolItem(AppName, kScheme, item, sizeof(item));
    bool answered = RequestItem(conv, item, nullptr, 0);
    DdeDisconnect(conv);
    if (registering && answered)
        ProtocolRegistered = 1;
}

// The browser reported that it shows another page: the leader's cruise or
// the moderator's display mode takes it to the others.
void TakeEchoedUrl()
{
    char url[BROWSER_URL_SIZE];
    GetBrowserUrl(url);
    // A browser that did not answer has not shown a new page: relaying
    // nothing would send the followers an empty WEBN, which is a request.
    if (!url[0] || std::strcmp(url, Settings->EchoedUrl) == 0)
        return;
    CopyText(Settings->EchoedUrl, sizeof(Settings->EchoedUrl), url);
    if (CruiseRole == CRUISE_ROLE_LEADER && CruiseState == CRUISE_ACTIVE)
        RelayCruiseUrl(MainWindow, Settings->EchoedUrl);
    else if (Display && Display->urlEchoed)
        Display->urlEchoed(Settings->EchoedUrl);
}

void BrowserGone();

// True while the browser's DDE service still takes a conversation.
bool BrowserAnswers()
{
    HCONV conv = ConnectBrowserOn("WWW_GetWindowInfo");
    if (conv)
        DdeDisconnect(conv);
    return conv != 0;
}

VOID CALLBACK DeferredDdeWork(HWND, UINT, UINT_PTR, DWORD)
{
    if (DeferTimer)
        KillTimer(nullptr, DeferTimer);
    DeferTimer = 0;
    uint32_t work = DeferredWork;
    DeferredWork = 0;
    if (!DdeInstance)
        return;
    if ((work & DEFER_REGISTER_PROTOCOL) && !ProtocolRegistered)
        RegisterUrlProtocol();
    if (work & DEFER_FETCH_ECHO)
        TakeEchoedUrl();
    if ((work & DEFER_CHECK_BROWSER) && (ProtocolRegistered || CruiseRole) && !BrowserAnswers())
        BrowserGone();
}

void Defer(uint32_t work)
{
    DeferredWork |= work;
    if (!DeferTimer)
        DeferTimer = SetTimer(nullptr, 0, 1, DeferredDdeWork);
}

// The browser's DDE service ended: the browser is gone, and with it the
// cruise, the protocol registration and display mode.
void BrowserGone()
{
    CruiseState = CRUISE_IDLE;
    if (CruiseRole && MainWindow)
        SendMessageA(MainWindow, WM_COMMAND, IDM_STOP_CRUISE, 0);
    ProtocolRegistered = 0;
    CruiseLeader = nullptr;
    CruiseRole = CRUISE_ROLE_NONE;
    if (Display && Display->browserGone)
        Display->browserGone();
}

bool IsBrowserService(HSZ service)
{
    return BrowserHsz && service && DdeCmpStringHandles(service, BrowserHsz) == 0;
}

// A service name that no longer reads as text: the ending service freed it
// before this program saw the notice, so it may have been the browser.
bool IsNameGone(HSZ service)
{
    char name[8];
    return !service || DdeQueryStringA(DdeInstance, service, name, sizeof(name), CP_WINANSI) == 0;
}

// A mirvak: link: the item is the link itself or a WWW_OpenURL item that
// begins with it.
HDDEDATA ServeLinkRequest(HSZ item)
{
    static const char kOne = 1;
    HDDEDATA answer = DdeCreateDataHandle(DdeInstance, (LPBYTE)&kOne, 1, 0, item, CF_TEXT, 0);
    char text[1024] = {};
    DWORD n = item ? DdeQueryStringA(DdeInstance, item, text, sizeof(text), CP_WINANSI) : 0;
    char url[BROWSER_URL_SIZE];
    FirstField(text, n < sizeof(text) ? n : sizeof(text) - 1, url, sizeof(url));
    FollowMirvakLink(MainWindow, url);
    return answer;
}

} // namespace

HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                              ULONG_PTR data1, ULONG_PTR data2)
{
    (void)format, (void)conv, (void)data, (void)data1, (void)data2;
    switch (type) {
    case XTYP_CONNECT:
        return (HDDEDATA)TRUE;
    case XTYP_REQUEST:
        return ServeLinkRequest(hsz2);
    case XTYP_POKE:
        Defer(DEFER_FETCH_ECHO);
        return (HDDEDATA)DDE_FACK;
    case XTYP_REGISTER:
        if (IsBrowserService(hsz1) && !ProtocolRegistered)
            Defer(DEFER_REGISTER_PROTOCOL);
        return 0;
    case XTYP_UNREGISTER:
        if (IsBrowserService(hsz1))
            BrowserGone();
        else if (IsNameGone(hsz1))
            Defer(DEFER_CHECK_BROWSER);
        return 0;
    default:
        return 0;
    }
}

int InitBrowserDde(HWND mainWindow)
{
    (void)mainWindow;
    CruiseId = 0;
    CruiseState = 0;
    CruiseWaitTicks = 0;
    if (DdeInstance)
        return 1;
    DWORD instance = 0;
    if (DdeInitializeA(&instance, DdeCallback, APPCLASS_STANDARD | APPCMD_FILTERINITS | CBF_FAIL_EXECUTES |
                                                    CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS,
                       0) != DMLERR_NO_ERROR) {
        DdeInstance = 0;
        return 0;
    }
    DdeInstance = instance;
    char echo[16];
    BuildEchoItem(AppName, echo, sizeof(echo));
    AppNameHsz = MakeHsz(AppName);
    EchoItemHsz = MakeHsz(echo);
    if (!AppNameHsz || !EchoItemHsz || !DdeNameService(DdeInstance, AppNameHsz, 0, DNS_REGISTER)) {
        FreeHsz(&AppNameHsz);
        FreeHsz(&EchoItemHsz);
        DdeUninitialize(DdeInstance);
        DdeInstance = 0;
        return 0;
    }
    BrowserHsz = MakeHsz(Settings->BrowserService);
    RegisterProtocolHsz = MakeHsz("WWW_RegisterProtocol");
    RegisterEchoHsz = MakeHsz("WWW_RegisterURLEcho");
    UnregisterProtocolHsz = MakeHsz("WWW_UnRegisterProtocol");
    UnregisterEchoHsz = MakeHsz("WWW_UnRegisterURLEcho");
    RegisterUrlProtocol();
    return 1;
}

void ExitBrowserDde(HWND mainWindow)
{
    if (!DdeInstance)
        return;
    StopCruise(mainWindow);
    UnregisterUrlProtocol();
    if (AppNameHsz)
        DdeNameService(DdeInstance, AppNameHsz, 0, DNS_UNREGISTER);
    if (DeferTimer)
        KillTimer(nullptr, DeferTimer);
    DeferTimer = 0;
    DeferredWork = 0;
    for (HSZ *hsz : {&AppNameHsz, &EchoItemHsz, &BrowserHsz, &RegisterProtocolHsz, &RegisterEchoHsz,
                     &UnregisterProtocolHsz, &UnregisterEchoHsz})
        FreeHsz(hsz);
    ProtocolRegistered = 0;
}

void RegisterUrlProtocol()
{
    ProtocolRegistered = 0;
    ProtocolRequest(RegisterProtocolHsz, true);
}

void UnregisterUrlProtocol()
{
    ProtocolRequest(UnregisterProtocolHsz, false);
}

void UnregisterUrlEcho()
{
    HCONV conv = ConnectBrowser(UnregisterEchoHsz);
    if (!conv)
        return;
    PokeEchoItem(conv);
    DdeDisconnect(conv);
}

void ReleaseUrlEcho()
{
    bool leading = CruiseRole == CRUISE_ROLE_LEADER && CruiseState != CRUISE_IDLE && CruiseState != 0;
    if (leading || (Display && Display->needsUrlEcho && Display->needsUrlEcho()))
        return;
    UnregisterUrlEcho();
}

void SetBrowserDisplayHooks(const BrowserDisplayHooks *hooks)
{
    Display = hooks;
}

void ReRegisterBrowser()
{
    if (!DdeInstance)
        return;
    UnregisterUrlProtocol();
    FreeHsz(&BrowserHsz);
    BrowserHsz = MakeHsz(Settings->BrowserService);
    RegisterUrlProtocol();
}

// ---- one start of the browser at a time ----------------------------------------

namespace {

// A browser started a moment ago has this long to answer.
const uint16_t kBrowserWaitTicks = 30;

// The start being made: from its call until it reaches the browser, ends,
// or leaves the rest to the tick's wait (the two countdowns).  The launch's
// boxes and the conversations run message loops, in which a peer's record
// or a click may make another start: it must find this one under way.
bool StartMaking;
// The start being made asks for URL echoes (a cruise's leader, the
// moderator); a waiting one does when the leader's countdown runs.
bool StartEcho;
// Changes whenever a start begins or ends: what made a conversation or a
// launch knows after its message loop whether the start is still its own.
uint32_t StartSerial;
// The browser's program is being started, its boxes perhaps up: a start
// made meanwhile is served by that launch rather than make one more.
bool Launching;

bool Waiting() { return BrowserWaitLeader || BrowserWaitFollower; }
bool UnderWay() { return StartMaking || Waiting(); }
bool AsksEcho() { return StartMaking ? StartEcho : BrowserWaitLeader != 0; }

void BeginStart(int purpose, int registerEcho, const char *url)
{
    BrowserStartPurpose = purpose;
    StartEcho = registerEcho != 0;
    StartMaking = true;
    StartSerial++;
    CopyText(Settings->PendingUrl, sizeof(Settings->PendingUrl), url ? url : "");
}

// The start under way leaves the browser on its way to the tick, with 30
// seconds of its own, also when it took over another start's wait.
void WaitForTheBrowser()
{
    bool echo = AsksEcho();
    StartMaking = false;
    BrowserWaitLeader = echo ? kBrowserWaitTicks : 0;
    BrowserWaitFollower = echo ? 0 : kBrowserWaitTicks;
    BrowserStatus("Unable to establish conversation with browser.  Retrying.");
}

// The start of that purpose (the leader's: the one that asked for URL
// echoes) will not reach the browser: what it was for ends.  A countdown
// that runs is left to the start that takes the browser over.
void EndBrowserStart(int purpose, bool leader)
{
    StartMaking = false;
    StartSerial++;
    BrowserStartPurpose = BROWSER_FOR_PAGE;
    Settings->PendingUrl[0] = 0;
    if (purpose == BROWSER_FOR_CRUISE && !leader && CruiseRole == CRUISE_ROLE_NONE) {
        // The cruise this copy was to follow ends here, all of it: a later
        // request is asked as any other.
        if (CruiseLeader)
            SendInbandNack(CruiseLeader, CruiseId, NACK_CRUISE_NO_BROWSER);
        CruiseLeader = nullptr;
        CruiseState = CRUISE_IDLE;
    } else if (purpose == BROWSER_FOR_CRUISE && leader && CruiseRole == CRUISE_ROLE_NONE) {
        // The cruise the user started never began: its button says so.
        CheckCruiseButton(false);
    } else if (purpose == BROWSER_FOR_DISPLAY && Display && Display->startFailed) {
        Display->startFailed();
    }
}

// The browser cannot be reached for the start under way: what it was for
// ends, and a page waiting with it goes too.
void FailBrowserStart(bool leader)
{
    BrowserWaitLeader = BrowserWaitFollower = 0;
    WaitingPage[0] = 0;
    EndBrowserStart(BrowserStartPurpose, leader);
}

// The browser answered the start numbered serial.  A conversation's
// message loop may have let another start or a cancel come first: then the
// browser is left to whatever is under way now, which the tick serves.
int StartReached(HWND owner, uint32_t serial)
{
    if (StartSerial != serial) {
        // A start left being made (a page's, after a cancel) has nobody
        // else to finish it but a launch under way.
        if (StartMaking && !Launching)
            WaitForTheBrowser();
        return 0;
    }
    StartMaking = false;
    StartSerial++;
    BrowserWaitLeader = BrowserWaitFollower = 0;
    if (WaitingPage[0]) {
        char page[BROWSER_URL_SIZE];
        CopyText(page, sizeof(page), WaitingPage);
        WaitingPage[0] = 0;
        OpenUrlInBrowser(owner, page);
    }
    if (Settings->PendingUrl[0])
        OpenUrlInBrowser(owner, Settings->PendingUrl);
    return 1;
}

// The just-started browser answered: what it was started for goes on, for
// the program itself or a cruise leader (leader) or for a cruise follower.
void BrowserAnswered(HWND mainWindow, bool leader)
{
    switch (BrowserStartPurpose) {
    case BROWSER_FOR_CRUISE:
        CruiseBrowserAnswered(mainWindow, leader);
        break;
    case BROWSER_FOR_DISPLAY:
        if (Display && Display->reached)
            Display->reached(leader ? 1 : 0);
        break;
    default:
        BrowserStatus(LoadResString(IDS_BROWSER_CONTACTED));
        break;
    }
}

void WaitForLeaderBrowser(HWND mainWindow)
{
    if (!BrowserWaitLeader)
        return;
    bool last = BrowserWaitLeader == 1;
    // The last tick still makes its attempt, and says it cancels only when
    // that fails: a tick either starts or cancels, never both.
    if (OpenBrowserUrl(mainWindow, 1, 0)) {
        BrowserAnswered(mainWindow, true);
        return;
    }
    if (!BrowserWaitLeader)
        return; // the attempt's conversation let a start or a cancel end it
    TickCountdown(&BrowserWaitLeader);
    if (!last)
        return;
    BrowserStatus(LoadResString(IDS_BROWSER_UNREACHABLE));
    FailBrowserStart(true);
}

void WaitForFollowerBrowser(HWND mainWindow)
{
    if (!BrowserWaitFollower)
        return;
    if (TickCountdown(&BrowserWaitFollower)) {
        BrowserStatus(LoadResString(IDS_BROWSER_UNREACHABLE));
        FailBrowserStart(false);
        return;
    }
    if (OpenBrowserUrl(mainWindow, 0, 0))
        BrowserAnswered(mainWindow, false);
}

} // namespace

void RetryBrowserStart(HWND mainWindow)
{
    WaitForLeaderBrowser(mainWindow);
    WaitForFollowerBrowser(mainWindow);
}

bool BrowserStartUnderWay(int purpose)
{
    return UnderWay() && BrowserStartPurpose == purpose;
}

bool BrowserStartAsksEcho()
{
    return UnderWay() && AsksEcho();
}

bool SetBrowserStartUrl(int purpose, const char *url)
{
    if (!BrowserStartUnderWay(purpose))
        return false;
    CopyText(Settings->PendingUrl, sizeof(Settings->PendingUrl), url);
    return true;
}

void CancelBrowserWait(int purpose)
{
    if (!BrowserStartUnderWay(purpose))
        return;
    if (WaitingPage[0]) {
        // The browser is still on its way, and a page of the user's waits
        // for it: that page's start goes on alone.
        bool making = StartMaking;
        uint16_t left = BrowserWaitLeader > BrowserWaitFollower ? BrowserWaitLeader : BrowserWaitFollower;
        BeginStart(BROWSER_FOR_PAGE, 0, WaitingPage);
        WaitingPage[0] = 0;
        StartMaking = making;
        BrowserWaitLeader = 0;
        BrowserWaitFollower = making ? 0 : left;
        return;
    }
    StartMaking = false;
    StartSerial++;
    BrowserWaitLeader = BrowserWaitFollower = 0;
    BrowserStartPurpose = BROWSER_FOR_PAGE;
    Settings->PendingUrl[0] = 0;
}

bool TakeOverBrowserWait(int purpose)
{
    if (!UnderWay())
        return true;
    if (BrowserStartPurpose != BROWSER_FOR_PAGE && purpose == BROWSER_FOR_PAGE) {
        // The page waits with the start under way, which is not disturbed.
        return false;
    }
    // A countdown that runs runs on: the browser is on its way, and the new
    // start waits for it (OpenBrowserUrl) rather than start another.
    if (BrowserStartPurpose == BROWSER_FOR_PAGE) {
        // A page of the user's own: kept, and opened once the browser answers.
        if (Settings->PendingUrl[0])
            CopyText(WaitingPage, sizeof(WaitingPage), Settings->PendingUrl);
        Settings->PendingUrl[0] = 0;
        return true;
    }
    // Another start takes the browser over: the one under way ends as
    // failed now, or it would never be answered (a leader never told, a
    // display mode on for good with nothing on the screen).
    EndBrowserStart(BrowserStartPurpose, AsksEcho());
    return true;
}

int StartBrowser(HWND owner, int purpose, int registerEcho, const char *url)
{
    if (!TakeOverBrowserWait(purpose)) {
        CopyText(WaitingPage, sizeof(WaitingPage), url);
        return 0;
    }
    BeginStart(purpose, registerEcho, url);
    // The launch under way (its boxes are up) serves this start once it is
    // over.
    if (Launching)
        return 0;
    return OpenBrowserUrl(owner, registerEcho, 1);
}

int OpenPageInBrowser(HWND owner, const char *url)
{
    return StartBrowser(owner, BROWSER_FOR_PAGE, 0, url);
}

int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch)
{
    if (!DdeInstance) {
        BrowserStatus("DDE not initialized.");
        if (mayLaunch)
            FailBrowserStart(registerEcho != 0);
        return 0;
    }
    uint32_t serial = StartSerial;
    if (ReachBrowser(registerEcho))
        return StartReached(owner, serial);
    if (!mayLaunch)
        return 0;
    if (Waiting()) {
        // A browser started a moment ago is still on its way: this start
        // takes its wait over instead of starting one more.
        WaitForTheBrowser();
        return 0;
    }
    Launching = true;
    int launched = LaunchBrowser(owner);
    Launching = false;
    // The boxes ran a message loop: the start may have been cancelled, or
    // another may have taken the browser over, which this launch serves.
    if (!UnderWay())
        return 0;
    if (!launched) {
        BrowserStatus("Unable to launch browser.");
        FailBrowserStart(AsksEcho());
        return 0;
    }
    if (StartSerial == serial && ReachBrowser(registerEcho))
        return StartReached(owner, serial);
    WaitForTheBrowser();
    return 0;
}

bool ReachBrowser(int registerEcho)
{
    HCONV conv = ConnectBrowser(RegisterEchoHsz);
    if (!conv)
        return false;
    if (registerEcho)
        PokeEchoItem(conv);
    DdeDisconnect(conv);
    return true;
}

void OpenUrlInBrowser(HWND owner, const char *url)
{
    (void)owner;
    char item[BROWSER_URL_SIZE + 32];
    if (!BuildOpenUrlItem(url, item, sizeof(item)))
        return;
    // A DDE string holds 255 characters: a longer item would fail to go
    // out without a word.
    if (std::strlen(item) > DDE_ITEM_MAX) {
        ReportPageTooLong();
        return;
    }
    HCONV conv = ConnectBrowserOn("WWW_OpenURL");
    if (!conv)
        return;
    RequestItem(conv, item, nullptr, 0);
    DdeDisconnect(conv);
}

void ReportPageTooLong()
{
    BrowserStatus("Unable to open the page: its address is too long for the browser.");
}

bool CleanPeerPage(const char *url, char *out, size_t cap)
{
    bool tooLong = false;
    if (CleanPeerUrl(url, out, cap, &tooLong))
        return true;
    if (tooLong)
        ReportPageTooLong();
    return false;
}

void GetBrowserUrl(char *out)
{
    out[0] = 0;
    HCONV conv = ConnectBrowserOn("WWW_GetWindowInfo");
    if (!conv)
        return;
    RequestItem(conv, "-1", out, BROWSER_URL_SIZE);
    DdeDisconnect(conv);
}
