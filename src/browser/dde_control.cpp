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
const uint16_t kBrowserWaitTicks = 30;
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

void CancelBrowserWait(int purpose)
{
    if (BrowserStartPurpose != purpose || (!BrowserWaitLeader && !BrowserWaitFollower))
        return;
    BrowserWaitLeader = BrowserWaitFollower = 0;
    BrowserStartPurpose = 0;
    WaitingPage[0] = 0;
    if (Settings)
        Settings->PendingUrl[0] = 0;
}

// The start of that purpose (the leader's: the one that asked for URL
// echoes) will not reach the browser: what it was for ends.
static void EndBrowserStart(int purpose, bool leader)
{
    BrowserStartPurpose = 0;
    if (Settings)
        Settings->PendingUrl[0] = 0;
    if (purpose == 1 && !leader && CruiseRole == CRUISE_ROLE_NONE) {
        // The cruise this copy was to follow ends here, all of it: a later
        // request is asked as any other.
        if (CruiseLeader)
            SendInbandNack(CruiseLeader, CruiseId, NACK_CRUISE_NO_BROWSER);
        CruiseLeader = nullptr;
        CruiseState = CRUISE_IDLE;
    } else if (purpose == 1 && leader && CruiseRole == CRUISE_ROLE_NONE) {
        // The cruise the user started never began: its button says so.
        CheckCruiseButton(false);
    } else if (purpose == 2 && Display && Display->startFailed) {
        Display->startFailed();
    }
}

void BrowserWaitExpired(bool leader)
{
    // The browser never answered: a page waiting for it is dropped with it.
    WaitingPage[0] = 0;
    EndBrowserStart(BrowserStartPurpose, leader);
}

// The just-started browser answered: what it was started for goes on, for
// the program itself or a cruise leader (leader) or for a cruise follower.
static void BrowserAnswered(HWND mainWindow, bool leader)
{
    switch (BrowserStartPurpose) {
    case 1:
        CruiseBrowserAnswered(mainWindow, leader);
        break;
    case 2:
        if (Display && Display->reached)
            Display->reached(leader ? 1 : 0);
        break;
    default:
        BrowserStatus(LoadResString(IDS_BROWSER_CONTACTED));
        break;
    }
}

static void WaitForLeaderBrowser(HWND mainWindow)
{
    if (!BrowserWaitLeader)
        return;
    bool last = TickCountdown(&BrowserWaitLeader);
    // The last tick still makes its attempt, and says it cancels only when
    // that fails: a tick either starts or cancels, never both.
    if (OpenBrowserUrl(mainWindow, 1, 0)) {
        BrowserWaitLeader = 0;
        BrowserAnswered(mainWindow, true);
        return;
    }
    if (!last)
        return;
    BrowserStatus(LoadResString(IDS_BROWSER_UNREACHABLE));
    BrowserWaitExpired(true);
}

static void WaitForFollowerBrowser(HWND mainWindow)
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
        BrowserStatus(LoadResString(IDS_BROWSER_UNREACHABLE));
        BrowserWaitExpired(false);
        return;
    }
    if (!OpenBrowserUrl(mainWindow, 0, 0))
        return;
    BrowserWaitFollower = 0;
    BrowserAnswered(mainWindow, false);
}

void RetryBrowserStart(HWND mainWindow)
{
    WaitForLeaderBrowser(mainWindow);
    WaitForFollowerBrowser(mainWindow);
}

bool TakeOverBrowserWait(int purpose)
{
    bool waiting = BrowserWaitLeader || BrowserWaitFollower;
    if (!waiting)
        return true;
    if (BrowserStartPurpose != 0 && purpose == 0) {
        // The page waits with the start under way, which is not disturbed.
        return false;
    }
    // The wait itself runs on: the browser is on its way, and the new start
    // waits for it (OpenBrowserUrl) rather than start another.
    if (BrowserStartPurpose == 0) {
        // A page of the user's own: kept, and opened once the browser answers.
        if (Settings && Settings->PendingUrl[0])
            CopyText(WaitingPage, sizeof(WaitingPage), Settings->PendingUrl);
        if (Settings)
            Settings->PendingUrl[0] = 0;
        return true;
    }
    // Another start takes the browser over: the one waiting ends as failed
    // now, or it would never be answered (a leader never told, a display
    // mode on for good with nothing on the screen).
    EndBrowserStart(BrowserStartPurpose, BrowserWaitLeader != 0);
    return true;
}

int OpenPageInBrowser(HWND owner, const char *url)
{
    if (!TakeOverBrowserWait(0)) {
        CopyText(WaitingPage, sizeof(WaitingPage), url);
        return 0;
    }
    BrowserStartPurpose = 0;
    CopyText(Settings->PendingUrl, sizeof(Settings->PendingUrl), url);
    return OpenBrowserUrl(owner, 0, 1);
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

int OpenBrowserUrl(HWND owner, int registerEcho, int mayLaunch)
{
    if (!DdeInstance) {
        BrowserStatus("DDE not initialized.");
        return 0;
    }
    HCONV conv = ConnectBrowser(RegisterEchoHsz);
    if (!conv && mayLaunch && (BrowserWaitLeader || BrowserWaitFollower)) {
        // A browser started a moment ago is still on its way: this start
        // takes its wait over instead of starting one more.
        uint16_t left = BrowserWaitLeader > BrowserWaitFollower ? BrowserWaitLeader : BrowserWaitFollower;
        BrowserWaitLeader = registerEcho ? left : 0;
        BrowserWaitFollower = registerEcho ? 0 : left;
        BrowserStatus("Unable to establish conversation with browser.  Retrying.");
        return 0;
    }
    if (!conv) {
        if (!mayLaunch)
            return 0;
        if (!LaunchBrowser(owner)) {
            BrowserStatus("Unable to launch browser.");
            return 0;
        }
        conv = ConnectBrowser(RegisterEchoHsz);
        if (!conv) {
            if (registerEcho)
                BrowserWaitLeader = kBrowserWaitTicks;
            else
                BrowserWaitFollower = kBrowserWaitTicks;
            BrowserStatus("Unable to establish conversation with browser.  Retrying.");
            return 0;
        }
    }
    if (registerEcho)
        PokeEchoItem(conv);
    DdeDisconnect(conv);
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

void OpenUrlInBrowser(HWND owner, const char *url)
{
    (void)owner;
    char item[BROWSER_URL_SIZE + 32];
    if (!BuildOpenUrlItem(url, item, sizeof(item)))
        return;
    // A DDE string holds 255 characters: a longer item would fail to go
    // out without a word.
    if (std::strlen(item) > DDE_ITEM_MAX) {
        BrowserStatus("Unable to open the page: its address is too long for the browser.");
        return;
    }
    HCONV conv = ConnectBrowserOn("WWW_OpenURL");
    if (!conv)
        return;
    RequestItem(conv, item, nullptr, 0);
    DdeDisconnect(conv);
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
